// Between message records and the storages that carry them. Encoders write every entry of
// their message into a fresh storage; decoders fill a record from whatever entries a storage
// holds, leaving a field as it was when its entry is absent or of another kind, so that a
// record that starts with its defaults ends with the documented initial values.
#pragma once

#include <cstdint>
#include <span>

#include "agent/storage/in_mem_storage.h"
#include "agent/storage/message_records.h"

namespace ffactions {

using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;
using serialization::StorageNamed::InMemStorageSpace::read_error;

// Window handles as they travel: the low 32 bits, sign-extended when read back.
std::int32_t window_to_int(window_handle_t w) noexcept;
window_handle_t window_from_int(std::int32_t v) noexcept;

// Reads a block into `out` (see CInMemStorage::parse): read_error::none when it was whole.
read_error read_block(std::span<const std::uint8_t> block, CInMemStorage& out) noexcept;

// --- Notices from the Agent ------------------------------------------------------------------
void encode(const aborted_notice_t& r, CInMemStorage& out);
void encode(const version_notice_t& r, CInMemStorage& out);
void encode(const highlight_notice_t& r, CInMemStorage& out);
void encode(const data_notice_t& r, CInMemStorage& out);

void decode(const CInMemStorage& in, aborted_notice_t& r);
// False when the block has no "version" (the record keeps its initial value then).
bool decode(const CInMemStorage& in, version_notice_t& r);
void decode(const CInMemStorage& in, highlight_notice_t& r);
// Why the profile items of a data notice were refused.
enum class decode_error : std::uint8_t {
  none = 0,
  too_many_items,  // more than max_profile_items sections
  too_large,       // the items would hold more text than profile_text_budget() allows
};
const char* decode_error_text(decode_error e) noexcept;

// A profile holds one item per field of a logon form: a few, never thousands.
inline constexpr std::size_t max_profile_items = 1024;
// The text bytes (UTF-16 units count two) all items of a notice may hold: a field a section
// lacks is inherited from the section before it, so a block could otherwise ask for a copy of
// its largest text per section. A notice as the Agent writes it holds each text once.
std::size_t profile_text_budget(const CInMemStorage& in) noexcept;

// Profile items: each section starts from the item before it (the first from the record's
// defaults) and overwrites the fields it holds, so a field a later section lacks keeps the
// value of the section before it. No items without a non-empty "profileitems". A section's own
// texts are moved into its item; only inherited ones are copied, within the budget. Beyond
// max_profile_items or the budget no item is added and the reason is returned; the other
// fields are decoded all the same.
[[nodiscard]] decode_error decode(const CInMemStorage& in, data_notice_t& r);

// --- Requests to the Agent -------------------------------------------------------------------
void encode_fillin_request(const agent_request_t& r, CInMemStorage& out);      // code 1
void encode_create_manifest(const training_request_t& r, CInMemStorage& out);  // code 2
void encode_profile_operation(const agent_request_t& r, CInMemStorage& out);   // code 3
void encode_change_password(const training_request_t& r, CInMemStorage& out);  // code 4
void encode(const highlight_rect_t& r, CInMemStorage& out);                    // code 5
void encode(const reply_window_t& r, CInMemStorage& out);                      // code 6

// Codes 1 and 3 ("operation" is read when present).
void decode(const CInMemStorage& in, agent_request_t& r);
// Codes 2 and 4 ("newmanifestasstring" is read when present).
void decode(const CInMemStorage& in, training_request_t& r);
void decode(const CInMemStorage& in, highlight_rect_t& r);
void decode(const CInMemStorage& in, reply_window_t& r);

}  // namespace ffactions
