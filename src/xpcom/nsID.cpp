/*
 * Writes identifiers as text through the platform's GUID formatter and reads them back with
 * parse_id.
 */
#include "xpcom/nsID.h"

#include "platform/platform.h"

std::string nsID::ToString() const {
  platform::guid_t g{m0, m1, m2, {}};
  for (std::size_t i = 0; i < 8; ++i) g.data4[i] = m3[i];
  return platform::guid_text(g);
}

std::optional<nsID> nsID::Parse(std::string_view s) noexcept { return xpcom::detail::parse_id(s); }
