# The registry scanner's estimate value, read from the registry where any
# program may have written it.
tw_fuzz(cleaners_estimate_fuzz SOURCES cleaners_estimate_fuzz.cpp LIBS cleaners
        CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/cleaners_estimate_fuzz)
