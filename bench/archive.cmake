tw_bench(archive_bench SOURCES archive_bench.cpp ${PROJECT_SOURCE_DIR}/tests/archive/legacy_encoders.cpp LIBS archive archive_posix base ZLIB::ZLIB)
# The listing benchmark runs the arc driver beside it.
if(TARGET archive_bench AND TARGET arc)
  add_dependencies(archive_bench arc)
endif()
