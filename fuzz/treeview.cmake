# Tree stream reader: load, consistency check, save/load idempotence.
tw_fuzz(fuzz_tree_stream SOURCES fuzz_tree_stream.cpp LIBS treeview_core base
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_tree_stream)
