# The standalone app driven from the outside under Xvfb and a JACK dummy server (tests/e2e). Each
# scenario is its own test; they run one at a time because they share the JACK server names.
set(VANTREEL_E2E_SCENARIOS main buffer-size jack-restart corrupt-settings no-display unwritable-save killed
    delete-and-undo)
foreach(scenario IN LISTS VANTREEL_E2E_SCENARIOS)
    add_test(NAME e2e_standalone_${scenario}
        COMMAND "${PROJECT_SOURCE_DIR}/tests/e2e/run-e2e.sh"
            "$<TARGET_FILE:VantreelSamplerRado_Standalone>" ${scenario}
            "${CMAKE_BINARY_DIR}/e2e-artifacts/${scenario}")
    set_tests_properties(e2e_standalone_${scenario} PROPERTIES
        TIMEOUT 300
        RESOURCE_LOCK vantreel_e2e
        LABELS e2e)
endforeach()

# The settings panel against a real standalone holder with a fake device type.
vantreel_add_test_program(VantreelStandaloneTests
    standalone/AppSettingsTests.cpp
    standalone/RecoveryKeeperTests.cpp
    standalone/SettingsPanelTests.cpp)
target_link_libraries(VantreelStandaloneTests PRIVATE VantreelAppShell)

# The recovery keeper: the tests, and a process of its own that the power-cut test kills at random.
add_executable(VantreelRecoveryWriter standalone/RecoveryWriterProcess.cpp)
target_link_libraries(VantreelRecoveryWriter PRIVATE VantreelAppShell VantreelPlugin)
target_include_directories(VantreelRecoveryWriter PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/standalone")
target_compile_definitions(VantreelStandaloneTests PRIVATE
    VANTREEL_RECOVERY_WRITER="$<TARGET_FILE:VantreelRecoveryWriter>")
add_dependencies(VantreelStandaloneTests VantreelRecoveryWriter)
