vantreel_add_test_program(VantreelProcessorTests
    processor/CaptureTests.cpp
    processor/DetectorLeadInTests.cpp
    processor/DetectorRobustnessTests.cpp
    processor/DetectorTailTests.cpp
    processor/MappingFileTests.cpp
    processor/MultiMicBusTests.cpp
    processor/PlaybackTests.cpp
    processor/ProcessorStateTests.cpp
    processor/ProcessorStateTakesTests.cpp
    processor/SamplerRenderTests.cpp
    processor/TakeHandOverTests.cpp
    processor/TakeStoreTests.cpp
    processor/WavExportTests.cpp)

# Long-running: also the program the thread and real-time sanitizer builds run.
vantreel_add_test_program(VantreelStressTests
    processor/ConcurrencyStressTests.cpp)
# With the app's recovery keeper writing the grid beside the other threads.
target_link_libraries(VantreelStressTests PRIVATE VantreelAppShell)
