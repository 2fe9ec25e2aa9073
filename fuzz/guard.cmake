# The door's rule for services, on the command lines a service manager
# keeps (any program may have registered one).
tw_fuzz(process_door_fuzz SOURCES process_door_fuzz.cpp LIBS guard system_layer shell base
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/process_door_fuzz)

# The guarded door's decision on the final path of an opened object, fed
# with path spellings.
tw_fuzz(door_fuzz SOURCES door_fuzz.cpp LIBS guard
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/door_fuzz)

# The registry door's decision on key paths as callers name them and as the
# registry names an opened key.
tw_fuzz(reg_door_fuzz SOURCES reg_door_fuzz.cpp LIBS guard
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/reg_door_fuzz)
