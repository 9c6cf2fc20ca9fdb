# Project-wide compile settings and the helpers every folder uses.

set(QV_WIN32 ${WIN32})
set(QV_WARNINGS -Wall -Wextra)
if(QV_WERROR)
  list(APPEND QV_WARNINGS -Werror)
endif()

if(QV_FUZZ)
  # Everything compiled in the fuzz build is instrumented; the targets add -fsanitize=fuzzer.
  add_compile_options(-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

# qv_library(name [PORTABLE|WIN32] SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
# A PORTABLE library builds in every preset; a WIN32 library only in win64.
function(qv_library name)
  cmake_parse_arguments(A "PORTABLE;WIN32;INTERFACE" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  if(A_WIN32 AND NOT WIN32)
    return()
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${A_LIBS} PUBLIC ${A_PUBLIC_LIBS})
endfunction()

# qv_test(name [WIN32] [SERIAL] SOURCES ... [LIBS ...] [TIMEOUT s] [LOCK resource])
# A GoogleTest program; each test case becomes a ctest test. Win32 tests run under Wine
# through the cross-compiling emulator, discovered when ctest runs (a fresh Wine prefix
# is too slow for discovery at build time).
function(qv_test name)
  cmake_parse_arguments(A "WIN32;SERIAL" "TIMEOUT;LOCK" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(QV_FUZZ OR (A_WIN32 AND NOT WIN32))
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QV_BINARY_DIR="${PROJECT_BINARY_DIR}"
    QV_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  set(props TIMEOUT ${A_TIMEOUT})
  if(A_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(A_LOCK)
    list(APPEND props RESOURCE_LOCK ${A_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    PROPERTIES ${props})
endfunction()

# qv_executable(name [WIN32] [GUI] [WMAIN] SOURCES ... [LIBS ...]): a program (tool, helper).
# WMAIN: on Windows the entry is wmain/wWinMain (wide command line).
function(qv_executable name)
  cmake_parse_arguments(A "WIN32;GUI;PORTABLE;WMAIN" "" "SOURCES;LIBS" ${ARGN})
  if(QV_FUZZ OR (A_WIN32 AND NOT WIN32))
    return()
  endif()
  if(A_GUI AND WIN32)
    add_executable(${name} WIN32 ${A_SOURCES})
  else()
    add_executable(${name} ${A_SOURCES})
  endif()
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(WIN32 AND A_WMAIN)
    target_link_options(${name} PRIVATE -municode)
  endif()
endfunction()

# qv_fuzzer(name SOURCES ... LIBS ... CORPUS dir [SECONDS n]): a libFuzzer target, built only
# in the fuzz preset; ctest runs it briefly over its seed corpus.
function(qv_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT QV_FUZZ)
    return()
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 5)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_COMMAND} -E env UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
      $<TARGET_FILE:${name}> -max_total_time=${A_SECONDS} -timeout=10 -rss_limit_mb=2048
      ${work} ${A_CORPUS})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120)
  file(MAKE_DIRECTORY ${work})
endfunction()

# qv_benchmark(name SOURCES ... LIBS ...): a Google Benchmark program (linux build only).
function(qv_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(QV_FUZZ OR WIN32)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
endfunction()
