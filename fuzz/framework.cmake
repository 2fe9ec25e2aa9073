# The picture decoders of the framework read untrusted bytes.
tw_fuzz(fuzz_bmp SOURCES bmp_fuzz.cpp LIBS framework_portable CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_bmp)
