# Trace files cross widths: the 32-bit DLL in a 32-bit browser writes them, a 64-bit trace viewer
# may read them. tracedemo of this width writes the DLL's trace file and its own, through the
# DLL's exports and the tracer; the trace viewers of both widths must print the same records,
# with the texts that were traced.
#   -DTRACEDEMO=... -DDLL=... -DTRACECAT=... -DPEER_TRACECAT=... -DEMULATOR=<launcher>
#   -DVIEW=/reg:32|/reg:64 (the registry view this width's programs read) -DWORK=<scratch dir>
# Says "not built" (the test counts as skipped) when the other width is not built.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${PEER_TRACECAT}")
  message(STATUS "the other width's trace viewer is not built (${PEER_TRACECAT})")
  return()
endif()

set(key "HKLM\\SOFTWARE\\Corvantis\\Tracing")
function(reg)
  execute_process(COMMAND ${EMULATOR} reg ${ARGN} ${VIEW} /f OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE rc)
  set(reg_rc ${rc} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "/" "\\" win_work "Z:${WORK}")
reg(delete ${key})
foreach(setting "ZemTrace;REG_DWORD;1" "TraceToFile;REG_DWORD;1" "NewFileAlways;REG_DWORD;1"
    "TracePath;REG_SZ;${win_work}")
  list(GET setting 0 name)
  list(GET setting 1 type)
  list(GET setting 2 value)
  reg(add ${key} /v ${name} /t ${type} /d ${value})
  if(NOT reg_rc EQUAL 0)
    message(FATAL_ERROR "reg add ${name} failed (${reg_rc})")
  endif()
endforeach()
execute_process(COMMAND ${EMULATOR} ${TRACEDEMO} ${DLL} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
reg(delete ${key})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tracedemo failed (${rc}): ${out}${err}")
endif()

file(GLOB traces ${WORK}/*.trc3)
list(LENGTH traces count)
if(count LESS 2)
  message(FATAL_ERROR "expected the DLL's and tracedemo's trace files, found: ${traces}")
endif()
execute_process(COMMAND ${EMULATOR} ${TRACECAT} ${traces} OUTPUT_VARIABLE mine RESULT_VARIABLE rc1)
execute_process(COMMAND ${EMULATOR} ${PEER_TRACECAT} ${traces} OUTPUT_VARIABLE peer RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "tracecat failed: ${rc1} (this width), ${rc2} (other width)")
endif()
if(NOT mine STREQUAL peer)
  message(FATAL_ERROR "the two widths' trace viewers read the files differently:\n${mine}\n----\n${peer}")
endif()
foreach(text "settraceinfo() mask 0x01800000" "a record from another thread")
  string(FIND "${mine}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the trace files lack \"${text}\":\n${mine}")
  endif()
endforeach()
message(STATUS "${count} trace files read alike by both widths")
