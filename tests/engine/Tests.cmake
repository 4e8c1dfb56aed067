# The engine's classes, each on its own, linked against the engine library alone.
vantreel_add_engine_test_program(VantreelEngineTests
    engine/Base64BlockTests.cpp
    engine/BaseNameTests.cpp
    engine/CaptureRingTests.cpp
    engine/HitDetectorTests.cpp
    engine/PendingTakesTests.cpp
    engine/PreRollRingTests.cpp
    engine/RecoveryFolderTests.cpp
    engine/SamplerMappingTests.cpp
    engine/SecondHitConfirmationTests.cpp
    engine/SilenceRunHistoryTests.cpp
    engine/SplitPointSearchTests.cpp
    engine/TakeDealingTests.cpp
    engine/TakeFinisherTests.cpp
    engine/TakeStoreTests.cpp)
