vantreel_add_test_program(VantreelProcessorTests
    processor/CaptureTests.cpp
    processor/DetectorRobustnessTests.cpp
    processor/PlaybackTests.cpp
    processor/ProcessorStateTests.cpp
    processor/TakeStoreTests.cpp
    processor/WavExportTests.cpp)
