# The registry scanner's estimate value, read from the registry where any
# program may have written it.
tw_fuzz(cleaners_estimate_fuzz SOURCES cleaners_estimate_fuzz.cpp LIBS cleaners
        CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/cleaners_estimate_fuzz)

# MovedAppList from disk: whatever the file holds, the mover reads it,
# changes an entry and writes it back.
tw_fuzz(moved_app_list_fuzz SOURCES moved_app_list_fuzz.cpp LIBS remover
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/moved_app_list_fuzz)

# The mover's note of a move in progress: whatever the file holds, the next
# start acts only on folders a move could have made.
tw_fuzz(move_note_fuzz SOURCES move_note_fuzz.cpp LIBS remover
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/move_note_fuzz)

# The final paths of other programs' open files, compared with the force
# delete's targets.
tw_fuzz(held_paths_fuzz SOURCES held_paths_fuzz.cpp LIBS remover
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/held_paths_fuzz)
