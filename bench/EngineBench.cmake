vantreel_add_benchmark(VantreelEngineBench VantreelEngine EngineBench.cpp)

# Not a Google Benchmark: it reports the slowest block, which that library cannot.
add_executable(VantreelWorstBlockBench WorstBlockBench.cpp)
target_link_libraries(VantreelWorstBlockBench PRIVATE VantreelEngine)
