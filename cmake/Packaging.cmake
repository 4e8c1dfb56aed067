# What a user installs besides the app and the plug-ins (cmake/Install.cmake, cmake/PluginInstall.cmake):
# `autosample` with its manual page.
include(GNUInstallDirs)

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
