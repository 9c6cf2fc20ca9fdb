/*
 * Turns message, error and debug records into finished text lines for an output that opens itself
 * on demand and emits each line with a colour. write keeps the latest time stamp for use in later
 * lines and strips a leading colour marker. For error records it rewrites a leading status as the
 * system's text, or as eight hex digits when there is none. The two split functions are its
 * parsing steps.
 */
#include "tracecore/text_output.h"

#include <cstdio>

#include "platform/platform.h"

namespace tracecore {

namespace {

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char* prefix_of(char kind) noexcept {
  switch (kind) {
    case kind_error: return "error: ";
    case kind_debug: return "debug: ";
    default: return "";
  }
}

}  // namespace

// Example: "'`I0C`'boom" gives colour 12 and text "boom". A first digit other than 0 rejects the
// marker, so colours stay within 0..15.
colour_split_t split_colour_marker(std::string_view text) noexcept {
  if (text.size() < 7 || text.substr(0, 3) != "'`I" || text.substr(5, 2) != "`'") return {-1, text};
  int hi = hex_digit(text[3]), lo = hex_digit(text[4]);
  if (hi != 0 || lo < 0) return {-1, text};
  return {lo, text.substr(7)};
}

// Exactly eight hex digits must follow "0x". For example, "0x80004005 fail" gives status
// 0x80004005 and rest "fail", with one separating space dropped.
status_split_t split_status(std::string_view text) noexcept {
  if (text.size() < 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return {false, 0, text};
  std::uint32_t v = 0;
  for (std::size_t i = 2; i < 10; ++i) {
    int d = hex_digit(text[i]);
    if (d < 0) return {false, 0, text};
    v = v << 4 | std::uint32_t(d);
  }
  std::string_view rest = text.substr(10);
  if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return {true, v, rest};
}

std::string outputstoragetext_t::status_text(std::uint32_t) { return {}; }

void outputstoragetext_t::write(char kind, std::string_view text, std::string_view function) {
  // Time stamps are only stored here. Date stamps and '<' records are dropped by the kind filter
  // below.
  if (kind == kind_time) {
    time_.assign(text);
    return;
  }
  if (kind != kind_message && kind != kind_error && kind != kind_debug) return;
  if (state_ == state_t::failed) return;
  if (state_ == state_t::unopened) {
    // Opening is tried only once. After a failure, every later record returns at the check above
    // without retrying.
    state_ = open() ? state_t::open : state_t::failed;
    if (state_ == state_t::failed) return;
  }
  auto marked = split_colour_marker(text);
  int colour = marked.colour >= 0 ? marked.colour : colour_default;
  std::string message;
  if (kind == kind_error) {
    colour = colour_error;
    auto st = split_status(marked.text);
    if (st.found) {
      std::string sys = status_text(st.status);
      if (sys.empty()) {
        char code[16];
        // Example: with no system text, status 0x80004005 is written as "80004005", without "0x".
        std::snprintf(code, sizeof code, "%08X", unsigned(st.status));
        sys = code;
      }
      message = sys;
      if (!st.rest.empty()) message.append(" ").append(st.rest);
    } else {
      message.assign(marked.text);
    }
  } else {
    message.assign(marked.text);
  }
  char head[32];
  std::snprintf(head, sizeof head, "0x%x ", unsigned(platform::thread_id()));
  std::string line = head;
  line.append(time_).append(" ").append(function).append("() ").append(prefix_of(kind));
  line.append(message).append("\n");
  emit(line, colour);
}

}  // namespace tracecore
