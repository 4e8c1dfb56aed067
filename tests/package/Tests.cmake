# One version in every artefact (label `package`), and the Debian package installed, used and removed on
# this machine. The Windows artefacts' versions are checked with the `windows` tests.
# The manual page is made by cmake/Packaging.cmake, which comes after the tests (it needs every target).
# A sanitizer build's plug-ins load only into an instrumented host, never into python or dpkg's tools.
if(NOT TARGET autosample OR NOT TARGET VantreelSamplerRado_VST3 OR NOT TARGET VantreelSamplerRado_LV2
   OR CMAKE_CROSSCOMPILING OR VANTREEL_SANITIZE)
    return()
endif()
get_target_property(vantreel_vst3_bundle VantreelSamplerRado_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(vantreel_lv2_bundle VantreelSamplerRado_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(vantreel_lv2_uri VantreelSamplerRado JUCE_LV2URI)

add_test(NAME package.versions
    COMMAND /usr/bin/python3 "${CMAKE_CURRENT_SOURCE_DIR}/package/check-versions.py" "${PROJECT_VERSION}"
        --app $<TARGET_FILE:VantreelSamplerRado_Standalone> --autosample $<TARGET_FILE:autosample>
        --man "${PROJECT_BINARY_DIR}/man/autosample.1.gz" --app-man "${PROJECT_BINARY_DIR}/man/Vantreel Sampler Rado.1.gz"
        --vst3 "${vantreel_vst3_bundle}" --lv2 "${vantreel_lv2_bundle}")
set_tests_properties(package.versions PROPERTIES LABELS package TIMEOUT 120)

add_test(NAME package.deb
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/package/check-deb.sh" "${PROJECT_BINARY_DIR}"
        "${CMAKE_CURRENT_BINARY_DIR}/package-check" $<TARGET_FILE:VantreelPluginValidator> "${vantreel_lv2_uri}")
# It installs into the machine and starts the app with the end-to-end tests' display and JACK names.
set_tests_properties(package.deb PROPERTIES
    LABELS package TIMEOUT 900 RUN_SERIAL ON RESOURCE_LOCK vantreel_e2e SKIP_RETURN_CODE 77)

if(VANTREEL_WINDOWS_BUILD)
    get_filename_component(vantreel_windows_build "${VANTREEL_WINDOWS_BUILD}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
    add_test(NAME windows.versions
        COMMAND /usr/bin/python3 "${CMAKE_CURRENT_SOURCE_DIR}/package/check-versions.py" "${PROJECT_VERSION}"
            --windows-dist "${vantreel_windows_build}/dist")
    set_tests_properties(windows.versions PROPERTIES LABELS windows TIMEOUT 120)
endif()
