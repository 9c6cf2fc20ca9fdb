/*
 * Gives the word for a file-load failure code; any code outside 0..5 becomes its number in
 * brackets, such as "[9]".
 */
#include "manifest/fileload_error.h"

namespace errors {

std::string code_word(int code) {
  static const char* const kWords[] = {"undef", "notfound", "noaccess", "badfile", "badcrc", "nodll"};
  if (code >= 0 && code < static_cast<int>(std::size(kWords))) return kWords[code];
  return "[" + std::to_string(code) + "]";
}

}  // namespace errors
