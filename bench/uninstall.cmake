# .reg text parse and write speed against plain line splitting and plain hex
# formatting of the same data.
tw_bench(regtext_bench SOURCES regtext_bench.cpp LIBS uninstall_registry)

# Installed-program list build against a baseline that only opens the same
# keys and reads their values.
tw_bench(programs_bench SOURCES programs_bench.cpp LIBS programs)

# The leftover scan's registry finders against a baseline that opens the
# same keys and reads the same values without matching.
tw_bench(scan_bench SOURCES scan_bench.cpp LIBS uninstall_scan)
