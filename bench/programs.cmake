# Installed-program list build against a baseline that only opens the same
# keys and reads their values.
tw_bench(programs_bench SOURCES programs_bench.cpp LIBS programs)
