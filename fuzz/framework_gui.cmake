include(${PROJECT_SOURCE_DIR}/framework/gui.cmake)
tw_fuzz(fuzz_bmp SOURCES bmp_fuzz.cpp LIBS framework_portable CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_bmp)
