tw_fuzz(fuzz_ini_text
  SOURCES base/fuzz_ini_text.cpp
  LIBS base
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_ini_text)

tw_fuzz(fuzz_text
  SOURCES base/fuzz_text.cpp
  LIBS base
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_text)
