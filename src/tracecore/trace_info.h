// The texts of the two configuration exports: the category list that gettraceinfo hands out,
// and the entries that settraceinfo accepts (grammar in docs/tracing.md):
//
//   entries := entry { (";" | newline) entry }
//   entry   := key "=" token { "|" token }          blank entries are skipped
//   key     := "qvffcli" | "all" | other component  optionally framed as "..#name#.."
//   token   := 0x-hex | decimal | category description (all without regard to ASCII case)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tracecore {

struct category_info_t {
  std::uint32_t bit;
  const char* description;
};

// Every category bit with its description, in bit order.
std::span<const category_info_t> categories() noexcept;

// "..#qvffcli#..\n" followed by one "0x%08X=description\n" line per category.
std::string traceinfo_text(std::string_view component);

// What one settraceinfo text asks of a component.
struct settrace_request_t {
  enum action_t { none, clear, set_all, restore, set_mask } action = none;
  std::uint32_t mask = 0;            // for set_mask
  std::size_t unknown_tokens = 0;    // tokens that named no category and no number
};

settrace_request_t parse_settraceinfo(std::string_view text, std::string_view component);

// The mask to write and the export's result. `current` is the mask in force, `previous` the
// one in force before the last change (nothing when there was no change).
struct mask_change_t {
  bool write = false;
  std::uint32_t mask = 0;
  int result = 0;
};
mask_change_t apply_settrace(const settrace_request_t& request, std::uint32_t current,
                             std::optional<std::uint32_t> previous) noexcept;

}  // namespace tracecore
