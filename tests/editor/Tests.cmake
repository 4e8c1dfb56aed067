vantreel_add_test_program(VantreelEditorTests
    editor/EditorTestSupport.cpp
    editor/DbFormatTests.cpp
    editor/EditorPaintTests.cpp
    editor/EditorMouseTests.cpp
    editor/EditorKeysTests.cpp
    editor/EditorTimerTests.cpp
    editor/EditorGoldenTests.cpp
    editor/SaveReportTests.cpp
    editor/EditorFontTests.cpp
    editor/EditorStyleTests.cpp
    editor/BackgroundPictureTests.cpp)

# The warning-box tests open a real window; with Xlib they can keep a bare X server's errors harmless.
find_package(X11 QUIET)
if(X11_FOUND)
    target_link_libraries(VantreelEditorTests PRIVATE X11::X11)
    target_compile_definitions(VantreelEditorTests PRIVATE VANTREEL_HAVE_X11=1)
endif()

# The font set-up runs in a process of its own, so that the test chooses which fonts it finds.
add_executable(VantreelFontProbe editor/FontProbe.cpp)
target_link_libraries(VantreelFontProbe PRIVATE VantreelPlugin)
add_dependencies(VantreelEditorTests VantreelFontProbe)
target_compile_definitions(VantreelEditorTests PRIVATE VANTREEL_FONT_PROBE="$<TARGET_FILE:VantreelFontProbe>")

# The README's picture of the window (scripts/readme-pictures.sh), painted as the tests paint the editor.
add_executable(VantreelReadmePictures editor/ReadmePictures.cpp editor/EditorTestSupport.cpp)
target_link_libraries(VantreelReadmePictures PRIVATE VantreelPlugin GTest::gtest)
target_include_directories(VantreelReadmePictures PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/editor")
