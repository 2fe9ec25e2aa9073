# The registry scanner's estimate value, read from the registry where any
# program may have written it.
tw_fuzz(cleaners_estimate_fuzz SOURCES cleaners_estimate_fuzz.cpp LIBS cleaners
        CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/cleaners_estimate_fuzz)

# MovedAppList from disk: whatever the file holds, the mover reads it,
# changes an entry and writes it back.
tw_fuzz(moved_app_list_fuzz SOURCES moved_app_list_fuzz.cpp LIBS remover
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/moved_app_list_fuzz)

# The final paths of other programs' open files, compared with the force
# delete's targets.
tw_fuzz(held_paths_fuzz SOURCES held_paths_fuzz.cpp LIBS remover
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/held_paths_fuzz)
