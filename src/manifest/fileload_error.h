// The failure raised when a file cannot be loaded: its text is the path (UTF-8), its code says
// why.
#pragma once

#include <stdexcept>
#include <string>

namespace errors {

class fileload_error : public std::runtime_error {
 public:
  enum code_t : int { undef = 0, notfound = 1, noaccess = 2, badfile = 3, badcrc = 4, nodll = 5 };

  fileload_error(const std::string& path, int code) : std::runtime_error(path), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// "undef", "notfound", "noaccess", "badfile", "badcrc", "nodll"; any other code as "[%d]".
std::string code_word(int code);

}  // namespace errors
