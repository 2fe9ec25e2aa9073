# .reg text parse and write speed against plain line splitting and plain hex
# formatting of the same data.
tw_bench(regtext_bench SOURCES regtext_bench.cpp LIBS shell_registry)

# Installed-program list build against a baseline that only opens the same
# keys and reads their values.
tw_bench(programs_bench SOURCES programs_bench.cpp LIBS programs)

# The leftover scan's registry finders against a baseline that opens the
# same keys and reads the same values without matching.
tw_bench(scan_bench SOURCES scan_bench.cpp LIBS uninstall_scan)

# The programs page's matching search over 5,000 programs, every field
# ticked, against a baseline that only upper-cases the same fields.
tw_bench(program_search_bench SOURCES program_search_bench.cpp LIBS program_page)
