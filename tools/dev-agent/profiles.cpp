#include "dev-agent/profiles.h"

namespace dev_agent {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::vector<profile_t>> parse_profiles(std::string_view text, std::string& error) {
  std::vector<profile_t> profiles;
  std::size_t line_number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with("profile") && (line.size() == 7 || line[7] == ' ' || line[7] == '\t')) {
      profiles.push_back({std::string(trim(line.substr(7))), {}});
      continue;
    }
    const std::size_t first = line.find('|');
    const std::size_t second = first == std::string_view::npos ? first : line.find('|', first + 1);
    if (second == std::string_view::npos) {
      error = "line " + std::to_string(line_number) + ": expected \"profile NAME\" or \"dbname|displayname|value\"";
      return std::nullopt;
    }
    if (profiles.empty()) profiles.push_back({});
    profiles.back().items.push_back({std::string(line.substr(0, first)),
                                     std::string(line.substr(first + 1, second - first - 1)),
                                     std::string(line.substr(second + 1))});
  }
  return profiles;
}

}  // namespace dev_agent
