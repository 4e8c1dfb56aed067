# The built VST3 and LV2 bundles in real hosts (label `plugins`): a validator built on JUCE's own hosting
# classes, Debian's LV2 command-line hosts, and `cmake --install` into a scratch folder.
if(NOT TARGET VantreelSamplerRado_VST3 OR NOT TARGET VantreelSamplerRado_LV2)
    return()
endif()

get_target_property(vantreel_vst3_bundle VantreelSamplerRado_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(vantreel_lv2_bundle VantreelSamplerRado_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(vantreel_lv2_uri VantreelSamplerRado JUCE_LV2URI)

# The validator is a host: it loads the bundles by path and links none of the plug-in's code, so it
# compiles the JUCE modules it needs on its own.
juce_add_console_app(VantreelPluginValidator PRODUCT_NAME "VantreelPluginValidator")
target_sources(VantreelPluginValidator PRIVATE
    plugins/ValidatorMain.cpp
    plugins/HostedPlugin.cpp
    plugins/AudioTests.cpp
    plugins/StateTests.cpp
    plugins/MultiMicTests.cpp
    plugins/ProgramTests.cpp
    plugins/EditorTests.cpp
    plugins/WindowCapture.cpp)
target_compile_definitions(VantreelPluginValidator PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    VANTREEL_PLUGIN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/plugins/data")
find_package(X11 REQUIRED)
# A test host: -O1 compiles its own copy of JUCE in far less time than the -O3 of a release build, and it
# runs the checks no slower than they need.
target_compile_options(VantreelPluginValidator PRIVATE $<$<CONFIG:Release>:-O1>)
target_link_libraries(VantreelPluginValidator PRIVATE
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_gui_extra
    GTest::gtest
    X11::X11
    PkgConfig::VANTREEL_SYSTEM_CODECS)
# Built with the plug-ins, so that a test run always hosts the current bundles.
add_dependencies(VantreelPluginValidator VantreelSamplerRado_VST3 VantreelSamplerRado_LV2)

add_test(NAME plugins.validator.vst3
    COMMAND VantreelPluginValidator VST3 "${vantreel_vst3_bundle}")
add_test(NAME plugins.validator.lv2
    COMMAND VantreelPluginValidator LV2 "${vantreel_lv2_bundle}" "${vantreel_lv2_uri}")
set_tests_properties(plugins.validator.vst3 plugins.validator.lv2 PROPERTIES LABELS plugins TIMEOUT 600)

# Debian's hosts and the dynamic loader cannot load a sanitizer-instrumented plug-in, so these run in the
# plain build only.
if(NOT VANTREEL_SANITIZE)
    add_test(NAME plugins.lv2-host-tools
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/plugins/lv2-host-tools.sh"
            "${vantreel_lv2_bundle}" "${vantreel_lv2_uri}" "${CMAKE_CURRENT_BINARY_DIR}/lv2-host-tools")
    add_test(NAME plugins.install
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/plugins/check-install.sh"
            "${PROJECT_BINARY_DIR}" "${CMAKE_CURRENT_BINARY_DIR}/install-check" "${vantreel_lv2_uri}")
    set_tests_properties(plugins.lv2-host-tools plugins.install PROPERTIES LABELS plugins TIMEOUT 300)

    # A JACK host for LV2 plug-ins (jalv) under the end-to-end tests' JACK dummy server.
    add_test(NAME plugins.lv2-in-jalv
        COMMAND "${PROJECT_SOURCE_DIR}/tests/e2e/run-e2e.sh" "${vantreel_lv2_bundle}" lv2-in-jalv
            "${CMAKE_BINARY_DIR}/e2e-artifacts/lv2-in-jalv" --lv2-uri "${vantreel_lv2_uri}")
    set_tests_properties(plugins.lv2-in-jalv PROPERTIES
        LABELS "plugins;e2e" TIMEOUT 300 RESOURCE_LOCK vantreel_e2e)
endif()
