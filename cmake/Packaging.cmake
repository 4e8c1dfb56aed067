# What a user installs besides the app and the plug-ins (cmake/Install.cmake, cmake/PluginInstall.cmake):
# `autosample` with its manual page and the copyright file, the Windows version resource of
# autosample.exe, and the Debian package (`cpack -G DEB`, or scripts/build-deb.sh).
include(GNUInstallDirs)

set(VANTREEL_PACKAGE_NAME vantreel-sampler-rado)
get_target_property(vantreel_company VantreelSamplerRado JUCE_COMPANY_NAME)
get_target_property(vantreel_product VantreelSamplerRado JUCE_PRODUCT_NAME)
set(CPACK_PACKAGE_CONTACT "${vantreel_company} <support@vantreel.com>")

if(TARGET autosample)
    install(TARGETS autosample RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    # The manual page is the tool's own --help and --version set in roff, made after each build of the
    # tool, so the two say the same. A cross build cannot run the tool; Windows has no manual pages.
    find_package(Python3 COMPONENTS Interpreter)
    if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32 AND Python3_FOUND)
        set(vantreel_man_page "${PROJECT_BINARY_DIR}/man/autosample.1.gz")
        set(vantreel_man_script "${PROJECT_SOURCE_DIR}/tools/autosample/make-man-page.py")
        add_custom_command(OUTPUT "${vantreel_man_page}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/man"
            COMMAND "${Python3_EXECUTABLE}" "${vantreel_man_script}" "$<TARGET_FILE:autosample>"
                "find the hits in a recording and save them as velocity-layered takes" "${vantreel_man_page}"
            DEPENDS autosample "${vantreel_man_script}"
            VERBATIM)
        add_custom_target(autosample-man-page ALL DEPENDS "${vantreel_man_page}")
        install(FILES "${vantreel_man_page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endif()

# Explorer's Properties -> Details shows the same product, version and company for every Windows
# program: JUCE writes the app's version resource, these are autosample.exe's and the VST3 module's.
if(WIN32)
    string(REPLACE "." "," vantreel_version_commas "${PROJECT_VERSION}")
    set(vantreel_rc_targets)
    if(TARGET autosample)
        list(APPEND vantreel_rc_targets "autosample|VFT_APP|autosample|autosample.exe")
    endif()
    if(TARGET VantreelSamplerRado_VST3)
        list(APPEND vantreel_rc_targets
             "VantreelSamplerRado_VST3|VFT_DLL|${vantreel_product} VST3 plug-in|${vantreel_product}.vst3")
    endif()
    foreach(entry IN LISTS vantreel_rc_targets)
        string(REPLACE "|" ";" entry "${entry}")
        list(GET entry 0 target)
        list(GET entry 1 vantreel_rc_file_type)
        list(GET entry 2 vantreel_rc_description)
        list(GET entry 3 vantreel_rc_file_name)
        configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in"
                       "${PROJECT_BINARY_DIR}/${target}-version.rc" @ONLY)
        target_sources(${target} PRIVATE "${PROJECT_BINARY_DIR}/${target}-version.rc")
    endforeach()
endif()

if(UNIX AND NOT APPLE)
    # Debian's documentation folder holds the copyright file and a changelog whose newest entry is this
    # version (dated SOURCE_DATE_EPOCH when set, so that a rebuild gives the same package).
    set(vantreel_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${VANTREEL_PACKAGE_NAME})
    string(TIMESTAMP vantreel_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    file(WRITE "${PROJECT_BINARY_DIR}/changelog" "${VANTREEL_PACKAGE_NAME} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}: the standalone app, the VST3 and LV2 plug-ins
    and the autosample command-line tool.

 -- ${CPACK_PACKAGE_CONTACT}  ${vantreel_changelog_date}
")
    add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/changelog.gz"
        COMMAND gzip -9nf -k "${PROJECT_BINARY_DIR}/changelog"
        DEPENDS "${PROJECT_BINARY_DIR}/changelog"
        VERBATIM)
    add_custom_target(vantreel-changelog ALL DEPENDS "${PROJECT_BINARY_DIR}/changelog.gz")
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/copyright" "${PROJECT_BINARY_DIR}/changelog.gz"
        DESTINATION ${vantreel_doc_dir})

    # The app's manual page, named as the program is, with the project's version in its footer.
    set(vantreel_app_man "${PROJECT_BINARY_DIR}/man/${vantreel_product}.1")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/vantreel-sampler-rado.1.in" "${vantreel_app_man}" @ONLY)
    add_custom_command(OUTPUT "${vantreel_app_man}.gz"
        COMMAND gzip -9nf -k "${vantreel_app_man}"
        DEPENDS "${vantreel_app_man}"
        VERBATIM)
    add_custom_target(vantreel-app-man-page ALL DEPENDS "${vantreel_app_man}.gz")
    install(FILES "${vantreel_app_man}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The Debian package: everything `cmake --install --prefix /usr` puts in place, the plug-ins in
# /usr/lib/vst3 and /usr/lib/lv2 where hosts look.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VANTREEL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${vantreel_company}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio-triggered autosampler for drum hits")
# dpkg shows the long description as it is wrapped here.
set(CPACK_PACKAGE_DESCRIPTION [[
Vantreel Sampler Rado records single hits played into an audio input,
sorts the takes by loudness into velocity layers and round-robin
variants, lets you audition them and saves them as 24-bit WAV files
with SFZ and DecentSampler mappings.

It comes as a standalone program, as VST3 and LV2 plug-ins, and as the
command-line tool autosample, which samples recordings and whole drum
kits.]])
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vantreel.com")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The desktop entry and the plug-in folders are worked out from the install prefix at install time: it
# must be /usr itself, with the package's staging folder as DESTDIR, not the staging folder as prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# Dependencies as the binaries need them, worked out by dpkg-shlibdeps. JUCE opens the X11 libraries
# (for any window) and JACK (one audio system of two, beside ALSA) with dlopen, which dpkg-shlibdeps
# cannot see: those are named here, the X11 ones as dependencies, JACK as a recommendation.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
