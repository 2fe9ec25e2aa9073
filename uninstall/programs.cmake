# The installed-program list: portable over a RegistryStore and a file-system
# probe; the Win32 probe builds only in the Windows tree.
tw_library(programs SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/programs/uninst_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/programs/installed_programs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/programs/programs_json.cpp
  LIBS uninstall_registry base)

tw_library(programs_win32 WIN32_ONLY SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/win32/program_fs_win32.cpp
  LIBS programs uninstall_win32 shell framework)
