tw_bench(archive_bench SOURCES archive_bench.cpp LIBS archive archive_posix base ZLIB::ZLIB)
