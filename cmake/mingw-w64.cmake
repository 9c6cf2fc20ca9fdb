# Cross toolchain: MinGW-w64 with the posix thread model (std::shared_mutex and std::thread need
# it), for the target named by QV_MINGW_TRIPLE: x86_64-w64-mingw32 (the default) or
# i686-w64-mingw32, the width of the browser the DLL is loaded into. Binaries are linked
# statically so that Wine runs them without any MinGW runtime DLL beside them.
if(NOT QV_MINGW_TRIPLE)
  set(QV_MINGW_TRIPLE x86_64-w64-mingw32)
endif()
set(QV_MINGW_TRIPLE "${QV_MINGW_TRIPLE}" CACHE STRING "Target triple of the MinGW-w64 compilers")
# try_compile projects read this file again: hand them the triple too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_MINGW_TRIPLE)
string(REGEX MATCH "^[^-]+" _qv_cpu "${QV_MINGW_TRIPLE}")

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${_qv_cpu})
set(CMAKE_C_COMPILER ${QV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLE}-windres)

# Dependencies built for this target by scripts/setup (Expat, GoogleTest) live in the build tree.
get_filename_component(_qv_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(QV_MINGW_PREFIX "${_qv_root}/build/cache/${QV_MINGW_TRIPLE}" CACHE PATH "Prefix of dependencies built for MinGW")
set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLE} "${QV_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR "${_qv_root}/cmake/wine-run")
