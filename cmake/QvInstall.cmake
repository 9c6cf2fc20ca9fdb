# What a user installs from a Windows build: the DLL at the top of the install prefix and the
# tools in tools/, each stripped, with its debug information in NAME.debug beside it.
# scripts/package installs both widths side by side.
if(NOT WIN32)
  return()
endif()

# qv_install_split(target destination): installs a program or DLL stripped, its debug
# information beside it.
function(qv_install_split target destination)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION "${destination}")
  set(file "${destination}/$<TARGET_FILE_NAME:${target}>")
  install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\"
      -DOBJCOPY=${CMAKE_OBJCOPY} -DSTRIP=${CMAKE_STRIP}
      \"-DFILE=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\"
      -P \"${PROJECT_SOURCE_DIR}/cmake/QvSplitDebug.cmake\"
    COMMAND_ERROR_IS_FATAL ANY)")
endfunction()

qv_install_split(MozillaQVAgentClient .)
foreach(tool qvfflab tracecat dev-browser)
  qv_install_split(${tool} tools)
endforeach()
