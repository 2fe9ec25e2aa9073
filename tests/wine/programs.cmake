# The installed-program list against Wine's registry with a real MSI (Windows
# tree only; scripts/wine-ctest runs it inside the sandbox).
if(WIN32 AND TARGET uninstall-cli)
  add_test(NAME Programs.wine_list
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/programs.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Programs.wine_list PROPERTIES TIMEOUT 300 LABELS "programs;wine")
endif()
