// The development Agent's log: one JSON object a line for everything it received and sent, in
// the order it happened, flushed line by line so that a reader sees each entry at once, even
// when the process is killed.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace dev_agent {

class agent_log_t {
 public:
  // "-" or empty: standard output.
  explicit agent_log_t(const std::string& path);
  ~agent_log_t();
  agent_log_t(const agent_log_t&) = delete;
  agent_log_t& operator=(const agent_log_t&) = delete;

  bool ok() const noexcept { return file_ != nullptr; }
  // Writes the entry with a sequence number "seq" in front of its fields.
  void write(const nlohmann::ordered_json& entry);

 private:
  std::mutex lock_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  unsigned long long seq_ = 0;
};

}  // namespace dev_agent
