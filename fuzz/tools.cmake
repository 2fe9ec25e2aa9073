# MovedAppList from disk: whatever the file holds, the mover reads it,
# changes an entry and writes it back.
tw_fuzz(moved_app_list_fuzz SOURCES moved_app_list_fuzz.cpp LIBS remover
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/moved_app_list_fuzz)
