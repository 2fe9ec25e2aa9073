# The drawing, window-kernel, menu, thread and shell-UI half of the
# framework. Included once, from framework/CMakeLists.txt or (while that
# file does not include it) from tests/framework_gui.
if(TARGET framework_portable)
  return()
endif()
set(fwgui_dir ${CMAKE_CURRENT_LIST_DIR})

# Portable: parsers of untrusted picture bytes, tested under the sanitizers.
tw_library(framework_portable SOURCES
  ${fwgui_dir}/bmp_codec.cpp
  ${fwgui_dir}/component.cpp
  LIBS base)

tw_library(framework_gui WIN32_ONLY SOURCES
  ${fwgui_dir}/graphics.cpp
  ${fwgui_dir}/graphic.cpp
  ${fwgui_dir}/alpha.cpp
  ${fwgui_dir}/gdiplus.cpp
  ${fwgui_dir}/threads.cpp
  ${fwgui_dir}/drop_target.cpp
  ${fwgui_dir}/shell_ui.cpp
  ${fwgui_dir}/image_list.cpp
  ${fwgui_dir}/menus.cpp
  ${fwgui_dir}/controls.cpp
  ${fwgui_dir}/std_controls.cpp
  ${fwgui_dir}/control_form.cpp
  LIBS framework framework_portable base gdi32 user32 msimg32 gdiplus ole32 oleaut32 uuid shell32 comctl32 winmm)
