// Which engine-version interfaces an element or a document answers. The page code asks for
// each version's identifier in turn; a model can be told to answer only some of them to
// exercise that fallback.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace docmodel {

using iface_set_t = std::uint32_t;

enum iface_bit_t : iface_set_t {
  iface_nshtml18 = 1u << 0,   // nsIDOMNSHTMLElement of version 1.8
  iface_nshtml19 = 1u << 1,   // ... of version 1.9
  iface_nshtml191 = 1u << 2,  // ... of version 1.9.1
  iface_nselement = 1u << 3,  // nsIDOMNSElement (bounding client rectangle)
  iface_xbl18 = 1u << 4,      // nsIDOMDocumentXBL of version 1.8 (documents)
  iface_xbl19 = 1u << 5,      // ... of version 1.9 (documents)
};

// What an engine of version 1.9.2 answers.
constexpr iface_set_t kDefaultIfaces = iface_nshtml191 | iface_nselement | iface_xbl19;
constexpr iface_set_t kAllIfaces = 0x3F;

// Parses a space-separated list of the names "nshtml18 nshtml19 nshtml191 nselement xbl18
// xbl19", "all" or "none"; nothing on an unknown name.
std::optional<iface_set_t> parse_ifaces(std::string_view text) noexcept;

}  // namespace docmodel
