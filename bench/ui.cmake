# PNG decoding speed against libpng, same run, from memory (native-release).
find_package(PNG QUIET)
if(PNG_FOUND)
  tw_bench(png_bench SOURCES png_bench.cpp LIBS ui_core base PNG::PNG ZLIB::ZLIB)
endif()
