if(TARGET autosample)
    vantreel_add_engine_test_program(VantreelToolTests
        tools/ToolTestSupport.cpp
        tools/AutosampleErrorCases.cpp
        tools/AutosampleOptionsTests.cpp
        tools/AutosampleRunTests.cpp
        tools/AutosampleErrorTests.cpp
        tools/AutosampleDrumKitTests.cpp
        tools/DrumKitTests.cpp
        tools/AutosampleKitTests.cpp
        tools/AutosampleKitRenderTests.cpp
        tools/KitPlayerRenderTests.cpp
        tools/AutosampleSessionTests.cpp
        tools/AutosampleMicSessionTests.cpp
        tools/ReadAheadTests.cpp)
    target_link_libraries(VantreelToolTests PRIVATE AutosampleCore)
    # The end-to-end tests run the real executable as a separate process.
    target_compile_definitions(VantreelToolTests PRIVATE AUTOSAMPLE_TOOL_PATH="$<TARGET_FILE:autosample>")
    add_dependencies(VantreelToolTests autosample)
endif()
