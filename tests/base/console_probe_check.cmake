# Runs the console probe (through the emulator on the Windows side) and
# compares its output bytes and exit code with what the driver rule says.
# Wine's own console adds nothing to a file, so a "\r" here came from a
# text-mode stdout.
file(MAKE_DIRECTORY "${WORK}")
set(out "${WORK}/console_probe.out")
set(err "${WORK}/console_probe.err")
execute_process(COMMAND ${EMULATOR} "${PROBE}" ${ARG} OUTPUT_FILE "${out}" ERROR_FILE "${err}" RESULT_VARIABLE rc)
file(READ "${out}" outHex HEX)
file(READ "${err}" errHex HEX)
if(NOT rc STREQUAL "${WANT_RC}")
  message(FATAL_ERROR "exit code ${rc}, expected ${WANT_RC}")
endif()
# "a\n\u00E9\n" in UTF-8
if(NOT outHex STREQUAL "610ac3a90a")
  message(FATAL_ERROR "stdout bytes ${outHex}, expected 610ac3a90a")
endif()
if(NOT errHex STREQUAL "${WANT_ERR}")
  message(FATAL_ERROR "stderr bytes ${errHex}, expected ${WANT_ERR}")
endif()
