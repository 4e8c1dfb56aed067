vantreel_add_test_program(VantreelProcessorTests
    processor/MultiMicBusTests.cpp
    processor/ProcessorStateTests.cpp
    processor/ProcessorStateTakesTests.cpp
    processor/TakeHandOverTests.cpp)

# Long-running: also the program the thread and real-time sanitizer builds run.
vantreel_add_test_program(VantreelStressTests
    processor/ConcurrencyStressTests.cpp)
# With the app's recovery keeper writing the grid beside the other threads.
target_link_libraries(VantreelStressTests PRIVATE VantreelAppShell)
