# qvoset.exe as a script uses it: set, get, list, unset, and the status and message of each
# failure. Uses setting names of its own and removes them again, so the store keeps the rest.
#   -DQVOSET=qvoset.exe -DEMULATOR=launcher
foreach(v QVOSET EMULATOR)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()

# run(<expected status> <out var> args...): runs qvoset; stdout (CRLF folded) in <out var>,
# stderr in <out var>_err.
function(run expected out)
  execute_process(COMMAND ${EMULATOR} ${QVOSET} ${ARGN}
    OUTPUT_VARIABLE o ERROR_VARIABLE e RESULT_VARIABLE rc)
  string(REPLACE "\r\n" "\n" o "${o}")
  if(NOT rc EQUAL expected)
    message(FATAL_ERROR "qvoset ${ARGN}: status ${rc}, expected ${expected}\n${o}\n${e}")
  endif()
  set(${out} "${o}" PARENT_SCOPE)
  set(${out}_err "${e}" PARENT_SCOPE)
endfunction()

set(name qvoset_cli_test_value)
set(other qvoset_cli_test_other)
# A value left by an interrupted run would be read as this run's.
execute_process(COMMAND ${EMULATOR} ${QVOSET} unset ${name} OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${EMULATOR} ${QVOSET} unset ${other} OUTPUT_QUIET ERROR_QUIET)

run(1 out get ${name})
if(NOT out_err MATCHES "'${name}' is not set")
  message(FATAL_ERROR "get of a missing setting says: ${out_err}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "get of a missing setting printed: ${out}")
endif()

run(0 out set ${name} "Q:10:-20:30 with spaces")
run(0 out set ${other} 1)
run(0 out get ${name})
if(NOT out STREQUAL "Q:10:-20:30 with spaces\n")
  message(FATAL_ERROR "get printed [${out}]")
endif()
run(0 out get ${other})
if(NOT out STREQUAL "1\n")
  message(FATAL_ERROR "the other setting printed [${out}]")
endif()

run(0 out list)
string(FIND "${out}" "${name}=Q:10:-20:30 with spaces\n" at)
string(FIND "${out}" "${other}=1\n" at_other)
if(at LESS 0 OR at_other LESS 0)
  message(FATAL_ERROR "list lacks the settings:\n${out}")
endif()

run(0 out set ${name} 2)
run(0 out get ${name})
if(NOT out STREQUAL "2\n")
  message(FATAL_ERROR "a second set left [${out}]")
endif()

run(0 out unset ${name})
run(0 out unset ${other})
run(1 out unset ${name})
if(NOT out_err MATCHES "'${name}' is not set")
  message(FATAL_ERROR "unset of a missing setting says: ${out_err}")
endif()
run(1 out get ${name})

run(0 out where)
if(NOT out STREQUAL "HKEY_CURRENT_USER\\Software\\Corvantis\\Settings\n")
  message(FATAL_ERROR "where printed [${out}]")
endif()

run(2 out)
run(2 out get)
run(2 out set ${name})
run(2 out frobnicate)
if(NOT out_err MATCHES "usage: qvoset get NAME")
  message(FATAL_ERROR "a bad command line says: ${out_err}")
endif()
message(STATUS "qvoset command line: ok")
