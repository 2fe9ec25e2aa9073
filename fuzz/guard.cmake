# The door's rule for services, on the command lines a service manager
# keeps (any program may have registered one).
tw_fuzz(process_door_fuzz SOURCES process_door_fuzz.cpp LIBS guard system_layer shell base
        CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/process_door_fuzz)
