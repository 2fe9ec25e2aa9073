# Start-up: the product profile table and its selection (portable).
tw_library(startup SOURCES startup/product_profile.cpp LIBS base)

# The main window's tables and placement rules (portable).
tw_library(mainwnd_layout SOURCES mainwnd_layout/main_layout.cpp)

# The main window with its menu, pages, tool windows and tray icon (Win32).
tw_library(mainwnd WIN32_ONLY
  SOURCES
    mainwnd/menu_string_tree.cpp
    mainwnd/main_settings.cpp
    mainwnd/page_table.cpp
    mainwnd/self_test.cpp
    mainwnd/smart_uninstall_frm.cpp
    mainwnd/updater_launch.cpp
  LIBS mainwnd_layout startup shell_helpers_win32 shell_win32 framework base shell32 ole32 winmm)
