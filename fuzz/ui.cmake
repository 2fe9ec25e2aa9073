# The picture decoders of the UI toolkit read skin files, window resources
# and pictures from outside: untrusted bytes.
tw_fuzz(fuzz_png SOURCES ui/png_fuzz.cpp LIBS ui_core base CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_png)
set(fuzz_ui_gif_sources gif_fuzz.cpp)
tw_fuzz(fuzz_gif SOURCES ${fuzz_ui_gif_sources} LIBS ui_core base
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_gif)
tw_fuzz(fuzz_jpeg_segments SOURCES ui/jpeg_segments_fuzz.cpp LIBS ui_core base
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_jpeg_segments)
