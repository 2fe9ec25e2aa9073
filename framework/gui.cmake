# Kept for the files that still include it by this name (fuzz/): the
# portable part of the framework now lives in portable.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/portable.cmake)
