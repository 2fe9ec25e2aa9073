# Helpers every area's CMakeLists.txt uses to declare its targets, so that the
# four presets (native, native-release, fuzz, windows) get the right subset.
#
#   tw_expand_areas()                       -DTW_AREAS with what those areas need
#   tw_area_enabled(<area> <outvar>)         honours -DTW_AREAS
#   tw_add_subdirectories([ALWAYS ...])     adds every child folder with a CMakeLists.txt
#   tw_library(<name> [WIN32_ONLY] SOURCES ... [LIBS ...])
#   tw_test(<name> [WIN32_ONLY] [LABELS ...] [ALONE <regex>] SOURCES ... [LIBS ...])
#   tw_test_fixture(<test name> <fixture>)  each of its cases needs the fixture
#   tw_fuzz(<name> SOURCES ... [LIBS ...] CORPUS <dir>)
#   tw_bench(<name> SOURCES ... [LIBS ...])
#   tw_driver(<name> [WIN32_ONLY] SOURCES ... [LIBS ...])
#   tw_program(<name> SOURCES ... [LIBS ...])  a Windows GUI program

# A compiler cache, when installed (scripts/setup installs it): a fresh tree
# or another checkout compiles only what changed. Paths are hashed relative
# to the checkout, so two checkouts share the cache.
if(NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT DEFINED ENV{TW_NO_CCACHE})
  find_program(TW_CCACHE ccache)
  if(TW_CCACHE)
    set(_tw_launcher /usr/bin/env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${TW_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${_tw_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_tw_launcher})
  endif()
endif()

# The native test tree links about sixty programs with the sanitizers'
# runtime, each over a hundred megabytes: lld links one in a quarter of the
# time GNU ld takes. Link-time optimisation (native-release) keeps GCC's
# own linker plugin.
if(NOT WIN32 AND NOT CMAKE_INTERPROCEDURAL_OPTIMIZATION AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(TW_LLD ld.lld)
  if(TW_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Windows programs keep their sections at page-aligned file offsets: a
# loader can then map each section straight from the file instead of
# reading it into fresh memory. Under Wine that takes about a sixth off
# every start of a program (the tests start thousands); on Windows it
# changes nothing but a few kilobytes of padding.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-Wl,--file-alignment,4096)
endif()

function(tw_set_project_warnings)
  if(MSVC)
    return()
  endif()
  add_compile_options(-Wall -Wextra -Werror)
  if(WIN32)
    add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  endif()
endfunction()

# What an area needs configured with it: the areas it builds on, the test
# kit its Windows tests use, and the drivers its tests run (apps/<name>).
# -DTW_AREAS=shell thus builds and tests the shell whole, on both platforms.
set(TW_NEEDS_framework base testkit TarnwellUninstaller Sundrel)
set(TW_NEEDS_testkit framework guiprobe)
set(TW_NEEDS_treeview base framework testkit treeview_streamtool treeview_demo)
set(TW_NEEDS_treeview_demo treeview)
set(TW_NEEDS_archive base framework arc)
set(TW_NEEDS_shell base framework testkit svcprobe)
set(TW_NEEDS_guard base framework shell testkit)
set(TW_NEEDS_uninstall base framework shell guard archive treeview ui update testkit uninstall-cli tools)
set(TW_NEEDS_arc archive)
set(TW_NEEDS_svcprobe shell)
set(TW_NEEDS_treeview_streamtool treeview)
set(TW_NEEDS_uninstall-cli uninstall)
set(TW_NEEDS_tools base framework shell guard treeview ui uninstall testkit sysmgr-cli threats-cli cleaner-cli remover-cli)
set(TW_NEEDS_sysmgr-cli tools)
set(TW_NEEDS_threats-cli tools)
set(TW_NEEDS_cleaner-cli tools)
set(TW_NEEDS_remover-cli tools)
set(TW_NEEDS_update base framework shell archive treeview ui testkit update-cli Sundrel)
set(TW_NEEDS_update-cli update)
set(TW_NEEDS_guiprobe testkit)
set(TW_NEEDS_TarnwellUninstaller framework shell mainwnd)
set(TW_NEEDS_Sundrel framework shell treeview ui update)
set(TW_NEEDS_ui base framework shell treeview testkit picture-dump)
set(TW_NEEDS_picture-dump ui)
set(TW_NEEDS_mainwnd base framework shell guard treeview ui update tools uninstall testkit TarnwellUninstaller)

# TW_AREAS_CONFIGURED: TW_AREAS and, transitively, what its areas need.
function(tw_expand_areas)
  set(done "")
  set(todo ${TW_AREAS})
  while(todo)
    list(POP_FRONT todo area)
    if(area IN_LIST done)
      continue()
    endif()
    list(APPEND done ${area})
    list(APPEND todo ${TW_NEEDS_${area}})
  endwhile()
  set(TW_AREAS_CONFIGURED "${done}" PARENT_SCOPE)
endfunction()

function(tw_area_enabled area outvar)
  if(TW_AREAS STREQUAL "" OR area IN_LIST TW_AREAS_CONFIGURED)
    set(${outvar} TRUE PARENT_SCOPE)
  else()
    set(${outvar} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Adds each child folder that holds a CMakeLists.txt. In tests/, bench/ and
# fuzz/ the child's name is its area, so -DTW_AREAS filters there too; the
# children named after ALWAYS belong to no area and are added whatever
# -DTW_AREAS says.
function(tw_add_subdirectories)
  cmake_parse_arguments(A "" "" "ALWAYS" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      tw_area_enabled(${child} area_enabled)
      if(area_enabled OR child IN_LIST A_ALWAYS)
        add_subdirectory(${child})
      endif()
    endif()
  endforeach()
endfunction()

function(tw_library name)
  cmake_parse_arguments(A "WIN32_ONLY;HEADER_ONLY" "" "SOURCES;LIBS" ${ARGN})
  if(A_WIN32_ONLY AND NOT WIN32)
    return()
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY TW_LIBRARIES ${name})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# A process start costs more than most cases take (under Wine; and natively,
# where the sanitizers' start and their leak check at exit take a tenth of a
# second or more), so the cases of a suite run together, a few to a process
# (at most TW_CASES_PER_PROCESS). A case
# that a tw_test_cases_property() pattern selects (a lock, a serial run, a
# fixture) runs alone, and so does a case whose name matches ALONE: one that
# takes seconds of its own, or needs a fresh process (a desktop of its own).
set(TW_CASES_PER_PROCESS 6 CACHE STRING "GoogleTest cases one test process runs at most")

function(tw_test name)
  cmake_parse_arguments(A "WIN32_ONLY" "TIMEOUT;ALONE" "SOURCES;LIBS;LABELS" ${ARGN})
  if(TW_FUZZ OR (A_WIN32_ONLY AND NOT WIN32))
    return()
  endif()
  if(NOT A_TIMEOUT)
    # Under Wine the server can keep a finished test's output pipe open for a
    # minute or more (it holds the test's standard handles for helper
    # processes), and CTest counts that time too.
    if(WIN32)
      set(A_TIMEOUT 300)
    else()
      set(A_TIMEOUT 120)
    endif()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock tw_gtest_main)
  if(WIN32)
    target_link_libraries(${name} PRIVATE crash_guard)
  endif()
  # The cases are listed when the tests run (under Wine: inside the sandbox),
  # not while building; see TwGTestDiscover.cmake.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  set(emulator "")
  set(per_process ${TW_CASES_PER_PROCESS})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    foreach(e IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
      string(APPEND emulator " [==[${e}]==]")
    endforeach()
  endif()
  file(GENERATE OUTPUT "${include_file}" CONTENT
"include([==[${PROJECT_SOURCE_DIR}/cmake/TwGTestDiscover.cmake]==])
tw_gtest_discover(NAME [==[${name}]==]
  EXE [==[$<TARGET_FILE:${name}>]==]
  LIST [==[${CMAKE_BINARY_DIR}/test-tmp/gtest-lists/${name}_tests.cmake]==]
  STAMP [==[${include_file}]==]
  WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]
  TIMEOUT 120
  TEST_TIMEOUT ${A_TIMEOUT}
  PER_PROCESS ${per_process}
  ALONE [==[${A_ALONE}]==]
  PATTERNS [==[$<JOIN:$<TARGET_PROPERTY:${name},TW_CASE_PATTERNS>,]==] [==[>]==]
  EMULATOR${emulator}
  LABELS [==[${A_LABELS}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Sets CTest property <prop> to <value> on the GoogleTest cases of test
# executable <name> whose names match <regex> (every case: "."), that is on
# the CTest test that runs each such case. The cases are listed when CTest
# starts (TwGTestDiscover.cmake), so the file this writes runs after that
# listing and reads its list: a line "#case <case> <test>" for each case.
function(tw_test_cases_property name regex prop value)
  if(TARGET ${name})
    set_property(TARGET ${name} APPEND PROPERTY TW_CASE_PATTERNS "${regex}")
  endif()
  string(MAKE_C_IDENTIFIER "${name}_${prop}_${regex}" tag)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${tag}.cmake)
  file(GENERATE OUTPUT ${file} CONTENT
"set(list [==[${CMAKE_BINARY_DIR}/test-tmp/gtest-lists/${name}_tests.cmake]==])
set(pattern [==[${regex}]==])
if(EXISTS \"\${list}\")
  file(STRINGS \"\${list}\" lines REGEX \"^#case \")
  foreach(line IN LISTS lines)
    if(line MATCHES \"^#case ([^ ]+) (.+)$\")
      set(case \"\${CMAKE_MATCH_1}\")
      set(test \"\${CMAKE_MATCH_2}\")
      if(case MATCHES \"\${pattern}\")
        set_tests_properties(\"\${test}\" PROPERTIES ${prop} ${value})
      endif()
    endif()
  endforeach()
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# Cases of test executable <name> whose names match <regex> and that need
# the display's input to themselves: they move the mouse and keys, or wait
# for a hint, a drag or an edit that a window another test activates would
# end. Each holds one of CTest's real-input lanes (an X display and, by the
# tests' main, a Windows desktop of its own: scripts/wine-ctest), so two of
# them never share a pointer, a keyboard focus or a foreground window; and
# the resource lock <lock>, which the cases that share state with them
# (the registry's Uninstall key, the tools' fixtures) hold too.
function(tw_real_input_cases name regex lock)
  tw_test_cases_property(${name} "${regex}" RESOURCE_GROUPS real_input:1)
  tw_test_cases_property(${name} "${regex}" RESOURCE_LOCK ${lock})
endfunction()

# Makes every GoogleTest case of test executable <name> need CTest fixture
# <fixture>.
function(tw_test_fixture name fixture)
  tw_test_cases_property(${name} "." FIXTURES_REQUIRED ${fixture})
endfunction()

function(tw_fuzz name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(WIN32)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(TW_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    # Plain build: replay the corpus, so every seed and regression input
    # runs under the sanitizers with the other tests.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    if(A_CORPUS)
      add_test(NAME ${name}.replay COMMAND ${name} ${A_CORPUS})
      set_tests_properties(${name}.replay PROPERTIES LABELS "fuzz" TIMEOUT 300)
    endif()
  endif()
endfunction()

function(tw_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(TW_FUZZ OR WIN32 OR NOT benchmark_FOUND OR NOT TW_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
endfunction()

function(tw_driver name)
  cmake_parse_arguments(A "WIN32_ONLY" "" "SOURCES;LIBS" ${ARGN})
  if(TW_FUZZ OR (A_WIN32_ONLY AND NOT WIN32))
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(WIN32)
    target_link_libraries(${name} PRIVATE crash_guard)
    target_link_options(${name} PRIVATE -municode)
  endif()
endfunction()

function(tw_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT WIN32 OR TW_FUZZ)
    return()
  endif()
  add_executable(${name} WIN32 ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} crash_guard)
  target_link_options(${name} PRIVATE -municode)
endfunction()

# bench/ and fuzz/ also take `<area>.cmake` files beside the sources, so an
# area can keep its benchmark or fuzz sources at the top of those folders.
function(tw_include_area_files)
  file(GLOB files RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT files)
  foreach(f ${files})
    get_filename_component(area ${f} NAME_WE)
    tw_area_enabled(${area} area_enabled)
    if(area_enabled)
      include(${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endif()
  endforeach()
endfunction()
