/*
 * Builds the text the user reads for each candidate form, in the order the forms are given. Each
 * item first gets a base text: its own name, or its manifest's form 0 name joined to `other_form`.
 * Two passes of `suffix_equal` then tell equal texts apart, first by form index and then by
 * position among the texts still equal. `chosen_form` maps the dialog's answer back to an item
 * position by a range check alone.
 */
#include "dialogs/form_list.h"

#include <map>

#include "platform/utf.h"

namespace manifestformselection_implementation {
namespace {

[[maybe_unused]] constexpr char kTraceSource[] = "dialogs/FormList";

// An item's own name wins even when a form 0 name is also present. For an empty name, form 0 name
// "Login" and `other_form` "other", the text is "Login - other".
std::u16string base_text(const form_item_t& item, std::u16string_view other_form) {
  if (!item.choosename.empty()) return platform::utf8_to_utf16(item.choosename);
  if (!item.first_form_name) return {};
  std::u16string text = platform::utf8_to_utf16(*item.first_form_name);
  text += u" - ";
  text += other_form;
  return text;
}

// Appends make(i, k) to every text that occurs more than once, k being its 1-based position
// among the equal ones.
template <class Make>
void suffix_equal(std::vector<std::u16string>& texts, Make make) {
  // Every text is counted before any suffix is added, so the counts come from the input texts
  // alone.
  std::map<std::u16string, std::size_t> seen;
  for (const auto& t : texts) ++seen[t];
  std::map<std::u16string, std::size_t> position;
  std::vector<std::u16string> out = texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // A text that occurs once keeps no suffix.
    if (seen[texts[i]] < 2) continue;
    out[i] += make(i, ++position[texts[i]]);
  }
  texts = std::move(out);
}

std::u16string ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

std::vector<std::u16string> list_texts(const std::vector<form_item_t>& items, std::u16string_view other_form) {
  std::vector<std::u16string> texts;
  texts.reserve(items.size());
  for (const auto& item : items) texts.push_back(base_text(item, other_form));
  // First pass, on the form index alone. "A" at indexes 2 and 5 becomes "A (form 2)" and "A (form
  // 5)". If both are at index 2, both read "A (form 2)", and the next pass makes them "A (form 2)
  // #1" and "A (form 2) #2".
  suffix_equal(texts, [&](std::size_t i, std::size_t) {
    return u" (form " + ascii(std::to_string(items[i].form_index)) + u")";
  });
  suffix_equal(texts, [](std::size_t, std::size_t k) { return u" #" + ascii(std::to_string(k)); });
  return texts;
}

// A negative answer, or one at or past `count`, designates no form; with `count` 0 there is never
// a form. The cast to unsigned comes after the sign test, so the comparison is not made between
// signed and unsigned values.
std::optional<std::size_t> chosen_form(std::int64_t chosen, std::size_t count) noexcept {
  if (chosen < 0 || static_cast<std::uint64_t>(chosen) >= count) return std::nullopt;
  return static_cast<std::size_t>(chosen);
}

}  // namespace manifestformselection_implementation
