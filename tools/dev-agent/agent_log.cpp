/*
 * Writes the Agent's log: the constructor opens the file for appending or falls back to standard
 * output, and write serialises each entry as one line under a mutex, with a running sequence
 * number as its first field.
 */
#include "dev-agent/agent_log.h"

#include <filesystem>

namespace dev_agent {

agent_log_t::agent_log_t(const std::string& path) {
  if (path.empty() || path == "-") {
    file_ = stdout;
    return;
  }
#ifdef _WIN32
  // On Windows the UTF-8 path is converted with u8path and opened through the wide-character call,
  // so non-ASCII paths work.
  file_ = ::_wfopen(std::filesystem::u8path(path).c_str(), L"ab");
#else
  file_ = std::fopen(path.c_str(), "ab");
#endif
  // Only a file this object opened itself is closed; standard output never is.
  owned_ = file_ != nullptr;
}

agent_log_t::~agent_log_t() {
  if (owned_) std::fclose(file_);
}

void agent_log_t::write(const nlohmann::ordered_json& entry) {
  std::lock_guard hold(lock_);
  // If opening the file failed, every write does nothing.
  if (!file_) return;
  nlohmann::ordered_json line;
  line["seq"] = ++seq_;
  for (const auto& [key, value] : entry.items()) line[key] = value;
  // An indent of -1 keeps each entry on one line; the replace handler substitutes invalid UTF-8
  // instead of throwing.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
}

}  // namespace dev_agent
