# The engine's classes, each on its own, linked against the engine library alone.
vantreel_add_engine_test_program(VantreelEngineTests
    engine/BaseNameTests.cpp
    engine/CaptureEngineChannelsTests.cpp
    engine/CaptureRingTests.cpp
    engine/RecoveryFolderTests.cpp
    engine/SamplerMappingTests.cpp
    engine/SplitPointSearchTests.cpp
    engine/TakeFinisherTests.cpp
    engine/TakeStoreTests.cpp)
