# Turns the public suffix list (one rule a line, "//" comments, blank lines) into a C++ source
# that holds the rules as one text, a rule a line, so that every build (the cross-built DLL
# included) carries the same maintained list without a runtime file. One long literal compiles
# in a moment where an array of thousands of objects would take the compiler minutes.
#   cmake -DLIST=public_suffix_list.dat -DOUT=public_suffix_rules.cpp -P public_suffix_rules.cmake
if(NOT EXISTS "${LIST}")
  message(FATAL_ERROR "public suffix list not found: ${LIST}")
endif()
file(STRINGS "${LIST}" lines ENCODING UTF-8)
set(body "")
set(count 0)
foreach(line IN LISTS lines)
  # A rule is the first word of its line; the rest of the line is ignored.
  string(REGEX REPLACE "[ \t].*$" "" rule "${line}")
  if(rule STREQUAL "" OR rule MATCHES "^//")
    continue()
  endif()
  string(TOLOWER "${rule}" rule)
  if(NOT rule MATCHES "^[!*]?[^\"\\\\]+$")
    message(FATAL_ERROR "unexpected public suffix rule: ${rule}")
  endif()
  string(APPEND body "    \"${rule}\\n\"\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count LESS 1000)
  message(FATAL_ERROR "the public suffix list ${LIST} holds only ${count} rules")
endif()
file(WRITE "${OUT}.tmp"
"// Generated from ${LIST}; do not edit.\n"
"#include \"manifest/sites/public_suffix.h\"\n\n"
"namespace manifests::sites::detail {\n\n"
"const char kPublicSuffixText[] =\n${body};\n"
"const std::size_t kPublicSuffixTextSize = sizeof kPublicSuffixText - 1;\n"
"const std::size_t kPublicSuffixRuleCount = ${count};\n\n"
"}  // namespace manifests::sites::detail\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
