# Tree stream reader: load, consistency check, save/load idempotence.
tw_fuzz(fuzz_tree_stream SOURCES fuzz_tree_stream.cpp LIBS treeview_core base
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_tree_stream)
# Header stream reader: bad input fails without touching the header; what
# loads saves and loads again to the same bytes.
tw_fuzz(fuzz_header_stream SOURCES fuzz_header_stream.cpp LIBS treeview_core base
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_header_stream)
# TREE.json reader of the drivers: refused with a message or exported whole.
tw_fuzz(fuzz_tree_json SOURCES fuzz_tree_json.cpp LIBS treeview_core base
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_tree_json)
# Tree data from the clipboard or a drop: refused without a trace, or read
# and re-encoded to the same nodes.
tw_fuzz(fuzz_tree_transfer SOURCES fuzz_tree_transfer.cpp LIBS treeview_core base
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_tree_transfer)
