# .reg text parse and write speed against plain line splitting and plain hex
# formatting of the same data.
tw_bench(regtext_bench SOURCES regtext_bench.cpp LIBS uninstall_registry)
