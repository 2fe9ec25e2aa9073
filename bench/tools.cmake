# Shredding speed: the portable pass writer over TFileStream against dd and
# GNU shred on the same 256 MiB file, in the same run.
tw_bench(shred_bench SOURCES shred_bench.cpp LIBS remover base)
