# The plug-in validator of tests/plugins built for Windows, to host the Windows VST3 under Wine. Like a
# real host it loads the bundle by path and compiles its own JUCE, with VST3 hosting switched on. Its
# test library is compiled here too: Debian has no googletest built for MinGW.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

juce_add_console_app(VantreelPluginValidator PRODUCT_NAME "VantreelPluginValidator")
target_sources(VantreelPluginValidator PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ValidatorMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HostedPlugin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AudioTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StateTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowCapture.cpp)
target_compile_definitions(VantreelPluginValidator PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    # Under Wine a Linux path is a path on drive Z:, the drive of the working folder.
    VANTREEL_PLUGIN_TEST_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")
# A test host: -O1 compiles its own copy of JUCE in far less time than the -O3 of a release build, and it
# runs the checks no slower than they need.
target_compile_options(VantreelPluginValidator PRIVATE $<$<CONFIG:Release>:-O1>)
target_link_libraries(VantreelPluginValidator PRIVATE
    juce::juce_audio_processors
    juce::juce_gui_extra
    PkgConfig::VANTREEL_SYSTEM_CODECS
    GTest::gtest)
