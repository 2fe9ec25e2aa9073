# GIF decoding and encoding against giflib in the same binary.
set(bench_ui_gif_sources gif_bench.cpp)
find_library(TW_GIFLIB_BENCH gif)
if(TW_GIFLIB_BENCH)
  tw_bench(gif_bench SOURCES ${bench_ui_gif_sources} LIBS ui_core base ${TW_GIFLIB_BENCH})
endif()
