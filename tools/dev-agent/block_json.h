// What the development Agent logs of a storage block: its bytes and, decoded with the
// component's own message records, the fields the block code says it carries.
#pragma once

#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

namespace dev_agent {

using json = nlohmann::ordered_json;

std::string to_hex(std::span<const std::uint8_t> bytes);

// {"length": n, "hex": "...", "decoded": {...}} for a block sent with `code`; "parse_error"
// instead of "decoded" when the bytes are not a whole storage.
json block_json(std::uint32_t code, std::span<const std::uint8_t> block);

}  // namespace dev_agent
