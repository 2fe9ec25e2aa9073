# Reads the cases of a GoogleTest executable when CTest starts (included
# from the file tw_test() generates), so that under Wine the list is read
# inside the sandbox. Differences from CMake's own PRE_TEST discovery:
#  - the list is kept under the build tree's test-tmp/, the one folder there
#    that the sandbox lets tests write;
#  - an executable whose list cannot be read does not stop the whole run: it
#    becomes one failing test, <name>.list_tests, carrying the output, and
#    the list is asked for again next time (a Wine process that failed to
#    start is retried by wine-run first);
#  - a case that runs alone is the test Suite.Case, as GoogleTest names it;
#  - with PER_PROCESS above 1, the cases of a suite run together, up to that
#    many to a process: the test Suite.* (the whole suite) or Suite.*#K (its
#    K-th part; a part of one case is named as the case). A case that one of
#    the PATTERNS selects (those of tw_test_cases_property: a lock, a serial
#    run, a fixture, held for it alone and kept from its neighbours), a case
#    matching ALONE, a disabled case and the cases of a ...Slow suite run
#    alone. The process is told how many cases it must run (see
#    tests/gtest_main.cpp) and exits 77 when all of them skipped.
#  - the list file says which test runs each case: "#case <case> <test>".

# CTest reads this file with the policies of no project: IN_LIST and
# the other newer commands need them set here (a function keeps them).
cmake_policy(VERSION 3.25)
# A list made by another version of this file is made again.
set(_tw_discover_file "${CMAKE_CURRENT_LIST_FILE}")

function(tw_gtest_discover)
  cmake_parse_arguments(A "" "NAME;EXE;LIST;WORKDIR;TIMEOUT;TEST_TIMEOUT;STAMP;PER_PROCESS;ALONE"
                        "EMULATOR;LABELS;PATTERNS" ${ARGN})
  if(NOT EXISTS "${A_EXE}")
    add_test("${A_NAME}_NOT_BUILT" "${A_NAME}_NOT_BUILT")
    return()
  endif()
  if(EXISTS "${A_LIST}" AND "${A_LIST}" IS_NEWER_THAN "${A_EXE}" AND "${A_LIST}" IS_NEWER_THAN "${A_STAMP}"
     AND "${A_LIST}" IS_NEWER_THAN "${_tw_discover_file}")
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
  if(NOT A_PER_PROCESS)
    set(A_PER_PROCESS 1)
  endif()

  # Lines: "Suite." (perhaps "  # TypeParam = ...") and "  Case" (perhaps
  # "  # GetParam() = ..."). Names hold no ';' or brackets in GoogleTest.
  string(REPLACE ";" "," out "${out}")
  string(REPLACE "\r" "" out "${out}")
  string(REPLACE "\n" ";" lines "${out}")
  set(command "")
  foreach(e IN LISTS A_EMULATOR)
    string(APPEND command "[==[${e}]==] ")
  endforeach()
  string(APPEND command "[==[${A_EXE}]==]")
  set(props " TIMEOUT ${A_TEST_TIMEOUT} LABELS [==[${A_LABELS}]==]")
  if(A_EMULATOR)
    # CTest reads a case's output whole: scripts/wine-run passes it on when
    # the program ends rather than relaying it as it grows. It reports what
    # a program still running ten seconds before the timeout is doing
    # (scripts/hang-report), and relays its output from then on.
    set(environment "WINE_RUN_RELAY=end")
    if(A_TEST_TIMEOUT GREATER 20)
      math(EXPR report_after "${A_TEST_TIMEOUT} - 10")
      list(APPEND environment "TW_HANG_REPORT_AFTER=${report_after}")
    endif()
    string(APPEND props " ENVIRONMENT [==[${environment}]==]")
  endif()
  set(script "")
  set(suites "")
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      string(MAKE_C_IDENTIFIER "${suite}" sid)
      list(APPEND suites "${suite}")
      set(keys_${sid} "")
      set(size_${sid} 0)
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$" AND DEFINED sid)
      set(test "${suite}.${CMAKE_MATCH_1}")
      math(EXPR size_${sid} "${size_${sid}} + 1")
      math(EXPR count "${count} + 1")
      # Whether the case runs alone or with its suite's others.
      set(key together)
      if(A_PER_PROCESS LESS_EQUAL 1 OR suite MATCHES "Slow$" OR test MATCHES "(^|[./])DISABLED_"
         OR (NOT "${A_ALONE}" STREQUAL "" AND test MATCHES "${A_ALONE}"))
        set(key alone)
      endif()
      foreach(pattern IN LISTS A_PATTERNS)
        if(NOT pattern STREQUAL "" AND test MATCHES "${pattern}")
          set(key alone)
        endif()
      endforeach()
      if(NOT key IN_LIST keys_${sid})
        list(APPEND keys_${sid} "${key}")
        set(cases_${sid}_${key} "")
      endif()
      list(APPEND cases_${sid}_${key} "${test}")
    endif()
  endforeach()

  foreach(suite IN LISTS suites)
    string(MAKE_C_IDENTIFIER "${suite}" sid)
    set(part 0)
    foreach(key IN LISTS keys_${sid})
      set(chunk "")
      set(left ${cases_${sid}_${key}})
      while(left)
        list(POP_FRONT left test)
        if(key STREQUAL "alone")
          string(APPEND script "add_test([==[${test}]==] ${command} [==[--gtest_filter=${test}]==] --gtest_also_run_disabled_tests)\n")
          string(APPEND script "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${A_WORKDIR}]==]"
                               " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]${props})\n")
          # Suites named ...Slow hold cases that take minutes on a loaded
          # machine: they carry the label the default run leaves out.
          if(suite MATCHES "Slow$")
            string(APPEND script "set_tests_properties([==[${test}]==] PROPERTIES LABELS [==[${A_LABELS};slow]==])\n")
          endif()
          if(test MATCHES "(^|[./])DISABLED_")
            string(APPEND script "set_tests_properties([==[${test}]==] PROPERTIES DISABLED TRUE)\n")
          endif()
          string(APPEND script "#case ${test} ${test}\n")
          continue()
        endif()
        list(APPEND chunk "${test}")
        list(LENGTH chunk n)
        if(n LESS A_PER_PROCESS AND left)
          continue()
        endif()
        # A full chunk, or the last of this group.
        if(n EQUAL 1)
          set(name "${chunk}")
        elseif(n EQUAL size_${sid})
          set(name "${suite}.*")
        else()
          math(EXPR part "${part} + 1")
          set(name "${suite}.*#${part}")
        endif()
        string(JOIN ":" filter ${chunk})
        string(APPEND script "add_test([==[${name}]==] ${command} [==[--gtest_filter=${filter}]==]"
                             " --gtest_also_run_disabled_tests --tw_expect_cases=${n})\n")
        string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${A_WORKDIR}]==]"
                             " SKIP_RETURN_CODE 77${props})\n")
        foreach(c IN LISTS chunk)
          string(APPEND script "#case ${c} ${name}\n")
        endforeach()
        set(chunk "")
      endwhile()
    endforeach()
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
