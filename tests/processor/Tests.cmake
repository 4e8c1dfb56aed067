vantreel_add_test_program(VantreelProcessorTests
    processor/CaptureTests.cpp
    processor/DetectorRobustnessTests.cpp
    processor/TakeStoreTests.cpp)
