tw_bench(archive_bench SOURCES archive_bench.cpp ${PROJECT_SOURCE_DIR}/tests/archive/legacy_encoders.cpp LIBS archive archive_posix base ZLIB::ZLIB)
