// The percent encoding of manifest attributes that may hold control bytes (field values, name
// lists, process names, command lines). Only control bytes and "%" itself are ever encoded, so
// an ordinary URL escape passes through both directions unchanged (with lower-case digits).
#pragma once

#include <string>
#include <string_view>

namespace manifests {

// "%" and two characters give a byte; a control byte or "%" is emitted as such, any other byte
// as "%" and its two lower-case hex digits. A "%" with fewer than two characters after it ends
// the value there; a "%" followed by a non-ASCII byte is kept as it stands.
std::string percent_decode(std::string_view value);

// Bytes 0x00 to 0x1F and "%" as "%" and two lower-case hex digits; everything else unchanged.
std::string percent_encode(std::string_view value);

}  // namespace manifests
