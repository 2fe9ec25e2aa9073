# .reg text parser and writer.
tw_fuzz(fuzz_regtext SOURCES regtext_fuzz.cpp LIBS shell_registry
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_regtext)
