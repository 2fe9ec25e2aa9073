# The scan-task base: portable, with the Win32 clock, pump and timer host
# compiled in the Windows tree.
if(WIN32)
  tw_library(scan_task SOURCES ${CMAKE_CURRENT_LIST_DIR}/scan_task.cpp LIBS base framework)
else()
  tw_library(scan_task SOURCES ${CMAKE_CURRENT_LIST_DIR}/scan_task.cpp LIBS base)
endif()
