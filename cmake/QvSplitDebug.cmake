# cmake -DOBJCOPY=... -DSTRIP=... -DFILE=path -P QvSplitDebug.cmake
# Moves the debug information of an installed program or DLL into FILE.debug beside it and
# strips FILE; a .gnu_debuglink section in FILE names the debug file (with its checksum), so a
# debugger that opens FILE finds its symbols in the same folder.
cmake_minimum_required(VERSION 3.25)
foreach(v OBJCOPY STRIP FILE)
  if(NOT ${v})
    message(FATAL_ERROR "QvSplitDebug: ${v} is not set")
  endif()
endforeach()
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "QvSplitDebug: ${FILE} does not exist")
endif()

get_filename_component(dir "${FILE}" DIRECTORY)
get_filename_component(name "${FILE}" NAME)
# --add-gnu-debuglink records the name as given: run in the folder, so the link is the bare
# name that a debugger looks for beside the binary.
foreach(step
    "${OBJCOPY};--only-keep-debug;${name};${name}.debug"
    "${STRIP};--strip-all;${name}"
    "${OBJCOPY};--add-gnu-debuglink=${name}.debug;${name}")
  execute_process(COMMAND ${step} WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "QvSplitDebug: ${step} failed (${rc}): ${err}")
  endif()
endforeach()
message(STATUS "Split debug information: ${FILE} + ${name}.debug")
