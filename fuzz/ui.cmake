# The PNG reader reads skin files and window resources: untrusted bytes.
tw_fuzz(fuzz_png SOURCES ui/png_fuzz.cpp LIBS ui_core base CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_png)
