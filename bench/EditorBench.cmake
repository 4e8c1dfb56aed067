vantreel_add_benchmark(VantreelPaintBench VantreelPlugin PaintBench.cpp)
# The hit-feeding driver is shared with the editor tests.
target_include_directories(VantreelPaintBench PRIVATE "${PROJECT_SOURCE_DIR}/tests/editor")

# The saved state with takes: its size and the time a host waits for it (not a Google Benchmark: a table).
add_executable(VantreelStateBench StateBench.cpp)
target_link_libraries(VantreelStateBench PRIVATE VantreelPlugin)

# Memory per instance, idle and with a full grid (a table; the source also builds against older trees).
add_executable(VantreelMemoryBench MemoryBench.cpp)
target_link_libraries(VantreelMemoryBench PRIVATE VantreelPlugin)

# The saved state of a few fixed sessions, written to files to compare two builds (bench/state-identity.sh).
add_executable(VantreelStateDump StateDump.cpp)
target_link_libraries(VantreelStateDump PRIVATE VantreelPlugin)
