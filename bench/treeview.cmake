# Tree-list model: building, sorting, saving and loading a million rows,
# each against a plain-vector baseline in the same binary.
tw_bench(treeview_bench SOURCES treeview_bench.cpp LIBS treeview_core base)
