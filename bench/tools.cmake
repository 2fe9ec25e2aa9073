# The registry scanner's settings walk over 200,000 values in 40,000 keys
# against a baseline that enumerates the same keys and reads every value
# (native-release).
tw_bench(cleaners_bench SOURCES cleaners_bench.cpp LIBS cleaners)

# The junk walk of a folder tree against a raw EnumFilesRecursive of it, one
# Windows program timing both under Wine; bench/cleaners_walk_speed.sh makes
# the tree and runs it. Never a test.
if(WIN32 AND NOT TW_FUZZ AND TARGET cleaners_win32)
  add_executable(cleaners_walk_bench cleaners_walk_bench.cpp)
  target_include_directories(cleaners_walk_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(cleaners_walk_bench PRIVATE cleaners_win32 shell_win32 framework base crash_guard)
  target_link_options(cleaners_walk_bench PRIVATE -municode)
endif()

# Shredding speed: the portable pass writer over TFileStream against dd and
# GNU shred on the same 256 MiB file, in the same run.
tw_bench(shred_bench SOURCES shred_bench.cpp LIBS remover base)

# The force delete among many open handles: FDelFile of a held file while
# another program holds thousands of file handles, one Windows program
# timing the call under Wine; bench/force_delete_speed.sh starts the
# holders and runs it. Never a test.
if(WIN32 AND NOT TW_FUZZ AND TARGET remover_win32)
  add_executable(force_delete_bench win32/force_delete_bench.cpp)
  target_include_directories(force_delete_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(force_delete_bench PRIVATE remover_win32 framework base crash_guard)
  target_link_options(force_delete_bench PRIVATE -municode)
  add_dependencies(force_delete_bench Hexfell)
endif()
