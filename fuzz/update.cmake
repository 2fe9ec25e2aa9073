# The update description and the decisions taken on it.
tw_fuzz(fuzz_update_desc SOURCES update_desc_fuzz.cpp LIBS update_core
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_update_desc)
