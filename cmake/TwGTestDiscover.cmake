# Reads the cases of a GoogleTest executable when CTest starts (included
# from the file tw_test() generates), so that under Wine the list is read
# inside the sandbox. Differences from CMake's own PRE_TEST discovery:
#  - the list is kept under the build tree's test-tmp/, the one folder there
#    that the sandbox lets tests write;
#  - an executable whose list cannot be read does not stop the whole run: it
#    becomes one failing test, <name>.list_tests, carrying the output, and
#    the list is asked for again next time (a Wine process that failed to
#    start is retried by wine-run first);
#  - the cases are named Suite.Case as GoogleTest names them.

function(tw_gtest_discover)
  cmake_parse_arguments(A "" "NAME;EXE;LIST;WORKDIR;TIMEOUT;TEST_TIMEOUT;STAMP" "EMULATOR;LABELS" ${ARGN})
  if(NOT EXISTS "${A_EXE}")
    add_test("${A_NAME}_NOT_BUILT" "${A_NAME}_NOT_BUILT")
    return()
  endif()
  if(EXISTS "${A_LIST}" AND "${A_LIST}" IS_NEWER_THAN "${A_EXE}" AND "${A_LIST}" IS_NEWER_THAN "${A_STAMP}")
    include("${A_LIST}")
    return()
  endif()
  execute_process(COMMAND ${A_EMULATOR} "${A_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${A_WORKDIR}"
    TIMEOUT ${A_TIMEOUT}
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE rc)
  if(NOT rc STREQUAL "0")
    file(REMOVE "${A_LIST}")
    message(WARNING "${A_NAME}: listing its tests failed (${rc})")
    add_test("${A_NAME}.list_tests" /bin/sh -c "printf '%s\\n' \"\$1\"; exit 1" sh
      "${A_EXE} --gtest_list_tests: exit ${rc}\nstdout:\n${out}\nstderr:\n${err}")
    set_tests_properties("${A_NAME}.list_tests" PROPERTIES LABELS "${A_LABELS}")
    return()
  endif()

  # Lines: "Suite." (perhaps "  # TypeParam = ...") and "  Case" (perhaps
  # "  # GetParam() = ..."). Names hold no ';' or brackets in GoogleTest.
  string(REPLACE ";" "," out "${out}")
  string(REPLACE "\r" "" out "${out}")
  string(REPLACE "\n" ";" lines "${out}")
  set(script "")
  set(suite "")
  set(count 0)
  set(props " TIMEOUT ${A_TEST_TIMEOUT} LABELS [==[${A_LABELS}]==]")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$" AND NOT suite STREQUAL "")
      set(test "${suite}.${CMAKE_MATCH_1}")
      string(APPEND script "add_test([==[${test}]==] ")
      foreach(e IN LISTS A_EMULATOR)
        string(APPEND script "[==[${e}]==] ")
      endforeach()
      string(APPEND script "[==[${A_EXE}]==] [==[--gtest_filter=${test}]==] --gtest_also_run_disabled_tests)\n")
      string(APPEND script "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${A_WORKDIR}]==]"
                           " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]${props})\n")
      # Suites named ...Slow hold cases that take minutes on a loaded machine:
      # they carry the label the default run leaves out.
      if(suite MATCHES "Slow$")
        string(APPEND script "set_tests_properties([==[${test}]==] PROPERTIES LABELS [==[${A_LABELS};slow]==])\n")
      endif()
      if(test MATCHES "(^|[./])DISABLED_")
        string(APPEND script "set_tests_properties([==[${test}]==] PROPERTIES DISABLED TRUE)\n")
      endif()
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    file(REMOVE "${A_LIST}")
    add_test("${A_NAME}.list_tests" /bin/sh -c "printf '%s\\n' \"\$1\"; exit 1" sh
      "${A_EXE} --gtest_list_tests listed no test:\n${out}")
    set_tests_properties("${A_NAME}.list_tests" PROPERTIES LABELS "${A_LABELS}")
    return()
  endif()
  file(WRITE "${A_LIST}" "${script}")
  include("${A_LIST}")
endfunction()
