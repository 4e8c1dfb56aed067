vantreel_add_benchmark(VantreelPaintBench VantreelPlugin PaintBench.cpp)
# The hit-feeding driver is shared with the editor tests.
target_include_directories(VantreelPaintBench PRIVATE "${PROJECT_SOURCE_DIR}/tests/editor")
