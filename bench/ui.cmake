# Picture decoding speed against the reference libraries, same run, from
# memory (native-release).
find_package(PNG QUIET)
if(PNG_FOUND)
  tw_bench(png_bench SOURCES png_bench.cpp LIBS ui_core base PNG::PNG ZLIB::ZLIB)
endif()
set(bench_ui_gif_sources gif_bench.cpp)
find_library(TW_GIFLIB_BENCH gif)
if(TW_GIFLIB_BENCH)
  tw_bench(gif_bench SOURCES ${bench_ui_gif_sources} ${PROJECT_SOURCE_DIR}/tests/ui/gif_test_util.cpp LIBS ui_core base ${TW_GIFLIB_BENCH})
endif()
