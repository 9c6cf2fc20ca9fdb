# Checks the DLL as a host loads it, from its headers (objdump -p):
#   - it is a PE of the build's width (a 32-bit browser cannot load a 64-bit DLL);
#   - its export name table holds exactly the names the module definition file lists, spelled
#     as there (no stdcall or C++ decoration: the host looks them up by these names);
#   - it imports nothing but system DLLs (no MinGW runtime DLL that a user would lack).
#   -DOBJDUMP=... -DDLL=... -DDEF=... -DFORMAT=pei-i386|pei-x86-64
cmake_minimum_required(VERSION 3.25)
foreach(v OBJDUMP DLL DEF FORMAT)
  if(NOT ${v})
    message(FATAL_ERROR "${v} is not set")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump -p ${DLL} failed (${rc}): ${err}")
endif()

if(NOT dump MATCHES "file format ([a-z0-9-]+)")
  message(FATAL_ERROR "no file format in objdump's output")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL FORMAT)
  message(FATAL_ERROR "the DLL is ${CMAKE_MATCH_1}, this build makes ${FORMAT}")
endif()

# The names the module definition file exports.
file(STRINGS ${DEF} def_lines)
set(expected)
set(in_exports FALSE)
foreach(line IN LISTS def_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "EXPORTS")
    set(in_exports TRUE)
  elseif(in_exports AND line MATCHES "^([A-Za-z_][A-Za-z0-9_@]*)")
    list(APPEND expected ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT expected)
  message(FATAL_ERROR "${DEF} lists no exports")
endif()

# The export name table: "[   0] NSGetModule" lines after "[Ordinal/Name Pointer] Table".
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(exported)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
  list(APPEND exported "${name}")
endforeach()
list(SORT expected)
list(SORT exported)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports are [${exported}], the module definition file lists [${expected}]")
endif()
message(STATUS "exports: ${exported}")

# Imports: system DLLs only.
set(system_dlls advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msimg32.dll
  msvcrt.dll ole32.dll oleaut32.dll rpcrt4.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll
  version.dll ws2_32.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "no imports found in objdump's output")
endif()
foreach(line IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST system_dlls)
    message(FATAL_ERROR "the DLL imports ${dll}, which is not a system DLL")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
