/*
 * Converts between the icon's stored place and the rectangle math. The setting name is a fixed
 * prefix plus a key, and the value is parsed from and formatted as "Q:corner:dx:dy".
 * `icon_rect_at` puts the icon's centre at a corner point plus an offset. `position_after_drag`
 * goes the other way: it picks the corner of the quarter holding the centre and measures the
 * offset from that corner.
 */
#include "feedback/avatar_position.h"

#include <charconv>
#include <vector>


namespace feedback {
namespace {

constexpr std::u16string_view kPositionPrefix = u"@lavatar_position::";

// Empty parts are kept, so n separators always give n+1 parts. Empty text gives one empty part,
// and "Q::1:2" gives four parts whose second fails to parse.
std::vector<std::u16string_view> split(std::u16string_view text, char16_t sep) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::u16string_view::npos ? std::u16string_view::npos : at - start));
    if (at == std::u16string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// A whole decimal integer with an optional sign; nothing else in the part.
bool parse_int(std::u16string_view part, int& out) {
  std::string narrow;
  for (char16_t c : part) {
    if (c > 0x7F) return false;
    narrow.push_back(static_cast<char>(c));
  }
  // `from_chars` takes a leading '-' but not '+', so a '+' is removed first. The remaining checks
  // reject an empty part, trailing characters and out-of-range values.
  if (!narrow.empty() && narrow.front() == '+') narrow.erase(0, 1);
  const char* first = narrow.data();
  const char* last = first + narrow.size();
  auto [end, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && end == last && first != last;
}

}  // namespace

std::u16string position_setting_name(std::u16string_view icon_key, std::u16string_view frame_class) {
  std::u16string name(kPositionPrefix);
  name += icon_key.empty() ? frame_class : icon_key;
  return name;
}

avatar_position_t parse_position(std::u16string_view text) {
  const auto parts = split(text, u':');
  avatar_position_t p;
  // A failure returns a fresh default, so numbers already written into `p` by an earlier parse are
  // discarded.
  if (parts.size() != 4 || parts[0] != u"Q") return {};
  if (!parse_int(parts[1], p.corner) || !parse_int(parts[2], p.dx) || !parse_int(parts[3], p.dy)) return {};
  if (p.corner < 0 || p.corner > 3) return {};
  return p;
}

std::u16string format_position(const avatar_position_t& p) {
  // `to_string` writes plain decimal, so `parse_position` reads this text back.
  std::string text = "Q:" + std::to_string(p.corner) + ":" + std::to_string(p.dx) + ":" + std::to_string(p.dy);
  return std::u16string(text.begin(), text.end());
}

point_t corner_point(const rect_t& client, int corner) noexcept {
  // Bit 0 of the corner picks the right edge and bit 1 the bottom edge; corner 3 is (right,
  // bottom).
  return {(corner & 1) ? client.right : client.left, (corner & 2) ? client.bottom : client.top};
}

rect_t icon_rect_at(const rect_t& client, const avatar_position_t& position, int width, int height) noexcept {
  const point_t p = corner_point(client, position.corner);
  // Halves are rounded down for odd sizes. With client (0,0), corner 0, dx 0, dy 33 and a 32×32
  // icon, the rectangle is (-16, 17, 16, 49).
  const int left = p.x + position.dx - width / 2;
  const int top = p.y + position.dy - height / 2;
  return {left, top, left + width, top + height};
}

avatar_position_t position_after_drag(const rect_t& client, const rect_t& icon) noexcept {
  const point_t c = icon.centre();
  const point_t m = client.centre();
  avatar_position_t p;
  // A centre on a midline belongs to the right or bottom quarter. With client (0,0,100,100) and
  // the icon's centre at (60,20), the corner is 1, its point is (100,0) and the offset is (-40,
  // 20).
  p.corner = (c.y >= m.y ? 2 : 0) + (c.x >= m.x ? 1 : 0);
  const point_t at = corner_point(client, p.corner);
  p.dx = c.x - at.x;
  p.dy = c.y - at.y;
  return p;
}

}  // namespace feedback
