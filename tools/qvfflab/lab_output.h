// What the lab's commands share: a command-line argument as a path, and JSON on stdout.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace qvfflab {

// Arguments are UTF-8 (the lab's Windows build takes them so as well).
inline std::filesystem::path path_arg(const char* arg) {
  std::string s(arg);
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

// Two-space indented; text that is not UTF-8 shows U+FFFD where it breaks.
inline void print_json(const nlohmann::ordered_json& j) {
  std::string text = j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace qvfflab
