# The update description's parse, comparison and run plan at 1,000 and
# 64,000 items: the time per item must not grow with their number.
tw_bench(update_bench SOURCES update_bench.cpp LIBS update_core)
