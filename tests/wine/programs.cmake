# The installed-program list against Wine's registry with a real MSI (Windows
# tree only; scripts/wine-ctest runs it inside the sandbox). Included from
# tests/programs and from tests/wine: the first include registers the test.
get_property(tw_programs_wine_done GLOBAL PROPERTY TW_PROGRAMS_WINE_TEST)
if(WIN32 AND TARGET programs_cli AND NOT tw_programs_wine_done)
  set_property(GLOBAL PROPERTY TW_PROGRAMS_WINE_TEST TRUE)
  add_test(NAME Programs.wine_list
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/programs.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Programs.wine_list PROPERTIES TIMEOUT 300 LABELS "programs;wine" RUN_SERIAL TRUE)
endif()
