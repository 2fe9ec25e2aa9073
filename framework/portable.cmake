# The portable part of the framework: parsers of untrusted picture bytes and
# the component tree, built natively too and tested under the sanitizers.
# Included from framework/CMakeLists.txt, and from the test folders that
# need it when only they are configured.
if(TARGET framework_portable)
  return()
endif()
tw_library(framework_portable SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bmp_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/component.cpp
  LIBS base)
