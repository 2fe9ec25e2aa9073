# The programs' pictures are drawn at build time by scripts/gen-artwork.py;
# none is kept in the source tree.
#
#   tw_artwork(<target> GROUP <group> OUT <dir> [FILES_VAR <var>])
#
# makes <target> write the files of <group> below <dir> (again whenever the
# script changes) and sets <var> to their full paths, for a resource file
# that links them in. The file list is read from the script when CMake
# configures, and the configuration runs again when the script changes.
include_guard(GLOBAL)

# Cached, so every directory sees it whichever includes this file first.
set(TW_ARTWORK_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/gen-artwork.py CACHE INTERNAL "the artwork script")
find_program(TW_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TW_PYTHON3)
  find_program(TW_PYTHON3 NAMES python3 REQUIRED)
endif()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TW_ARTWORK_SCRIPT})

function(tw_artwork target)
  cmake_parse_arguments(A "" "GROUP;OUT;FILES_VAR" "" ${ARGN})
  execute_process(COMMAND ${TW_PYTHON3} ${TW_ARTWORK_SCRIPT} --list ${A_GROUP}
    OUTPUT_VARIABLE names RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gen-artwork.py cannot list '${A_GROUP}': ${err}")
  endif()
  string(REPLACE "\n" ";" names "${names}")
  set(files "")
  foreach(name IN LISTS names)
    if(NOT name STREQUAL "")
      list(APPEND files "${A_OUT}/${name}")
    endif()
  endforeach()
  add_custom_command(OUTPUT ${files}
    COMMAND ${TW_PYTHON3} ${TW_ARTWORK_SCRIPT} --group ${A_GROUP} --out ${A_OUT}
    DEPENDS ${TW_ARTWORK_SCRIPT}
    COMMENT "Drawing the pictures of '${A_GROUP}'"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${files})
  if(A_FILES_VAR)
    set(${A_FILES_VAR} ${files} PARENT_SCOPE)
  endif()
endfunction()
