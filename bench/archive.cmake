tw_bench(archive_bench SOURCES archive_bench.cpp LIBS archive base ZLIB::ZLIB)
