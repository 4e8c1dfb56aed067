vantreel_add_test_program(VantreelProcessorTests
    processor/ProcessorTests.cpp)
