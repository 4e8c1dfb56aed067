# The Windows build under Wine (label `windows`): scripts/build-windows.sh --tests leaves it in a folder
# that is named here at configure time, e.g. -DVANTREEL_WINDOWS_BUILD=build-windows. Each test makes a
# Wine prefix of its own in a temporary folder and stops its wineserver when done.

# The screenshot comparison of wine_e2e.py needs no Wine: it runs on fixtures with every build.
add_test(NAME windows.golden-comparison
    COMMAND /usr/bin/python3 "${CMAKE_CURRENT_SOURCE_DIR}/windows/golden_difference_test.py")
set_tests_properties(windows.golden-comparison PROPERTIES ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")

set(VANTREEL_WINDOWS_BUILD "" CACHE PATH "Output folder of scripts/build-windows.sh --tests, to test under Wine")
if(NOT VANTREEL_WINDOWS_BUILD OR NOT TARGET autosample)
    return()
endif()
get_filename_component(vantreel_windows_build "${VANTREEL_WINDOWS_BUILD}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
set(vantreel_windows_dist "${vantreel_windows_build}/dist")

# autosample.exe beside the Linux autosample.
add_executable(VantreelWindowsToolTests
    windows/AutosampleWineTests.cpp
    tools/ToolTestSupport.cpp
    tools/AutosampleErrorCases.cpp)
target_link_libraries(VantreelWindowsToolTests PRIVATE VantreelTestMain)
target_include_directories(VantreelWindowsToolTests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_compile_definitions(VantreelWindowsToolTests PRIVATE
    VANTREEL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    AUTOSAMPLE_TOOL_PATH="$<TARGET_FILE:autosample>"
    AUTOSAMPLE_EXE_PATH="${vantreel_windows_dist}/autosample.exe")
add_dependencies(VantreelWindowsToolTests autosample)
add_test(NAME windows.autosample
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/windows/in-wine-prefix.sh" $<TARGET_FILE:VantreelWindowsToolTests>)

# The app, the installer and the VST3 driven from the outside (tests/windows/wine_e2e.py).
foreach(scenario app audio killed installer validator)
    add_test(NAME windows.${scenario}
        COMMAND /usr/bin/python3 "${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_e2e.py"
            --dist "${vantreel_windows_dist}" --scenario ${scenario}
            --artifacts "${CMAKE_BINARY_DIR}/windows-artifacts/${scenario}"
            --extra "${vantreel_windows_build}/VantreelPluginValidator.exe" --version "${PROJECT_VERSION}")
endforeach()

# One prepared Wine prefix that every test copies, removed after the last of them.
set(vantreel_wine_template "${CMAKE_BINARY_DIR}/windows-wine-template")
add_test(NAME windows.prefix COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/windows/make-wine-prefix.sh" "${vantreel_wine_template}")
add_test(NAME windows.prefix-cleanup COMMAND "${CMAKE_COMMAND}" -E rm -rf "${vantreel_wine_template}")
set_tests_properties(windows.prefix PROPERTIES FIXTURES_SETUP vantreel_wine LABELS windows TIMEOUT 300)
set_tests_properties(windows.prefix-cleanup PROPERTIES FIXTURES_CLEANUP vantreel_wine LABELS windows)

set_tests_properties(windows.autosample windows.app windows.audio windows.killed windows.installer windows.validator
    PROPERTIES LABELS windows TIMEOUT 900 FIXTURES_REQUIRED vantreel_wine
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;WINEDEBUG=-all;LC_ALL=C.UTF-8;VANTREEL_WINE_PREFIX_TEMPLATE=${vantreel_wine_template}/prefix")
