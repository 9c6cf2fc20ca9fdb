/*
 * Turns a storage block that the browser component sent into JSON for the log. The raw bytes are
 * always given as hex; if read_block can parse them into a CInMemStorage, the message record that
 * the block code selects is also decoded and its fields written under "decoded". Codes that have
 * no record here get only the length and the hex.
 */
#include "dev-agent/block_json.h"

#include "agent/storage/message_codec.h"
#include "platform/utf.h"

namespace dev_agent {
namespace {

using namespace ffactions;

std::int64_t handle_json(window_handle_t w) { return window_to_int(w); }

json request_json(const agent_request_t& r, bool with_operation) {
  json j;
  j["requestID"] = r.request_id;
  j["targetwnd"] = handle_json(r.target_window);
  j["activewnd"] = handle_json(r.active_window);
  // Fill-in requests and profile operations share a record; the operation field is logged only for
  // the latter.
  if (with_operation) j["operation"] = r.operation;
  j["manifestfilename"] = platform::utf16_to_utf8(r.manifest_name);
  j["currentformindex"] = r.current_form;
  j["profileindex"] = r.profile_index;
  return j;
}

json training_json(const training_request_t& r, bool with_manifest) {
  json j;
  j["requestID"] = r.request_id;
  j["targetwnd"] = handle_json(r.target_window);
  j["activewnd"] = handle_json(r.active_window);
  j["domainmanifestnames"] = r.domain_manifest_names;
  if (with_manifest) j["newmanifestasstring"] = r.new_manifest_xml;
  return j;
}

}  // namespace

// Each byte becomes two upper-case hex digits, high nibble first: 0x3F gives "3F".
std::string to_hex(std::span<const std::uint8_t> bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * bytes.size());
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

json block_json(std::uint32_t code, std::span<const std::uint8_t> block) {
  json j;
  j["length"] = block.size();
  j["hex"] = to_hex(block);
  CInMemStorage st;
  const read_error why = read_block(block, st);
  if (why != read_error::none) {
    // Returning here means a block that does not parse has "parse_error" and no "decoded".
    j["parse_error"] = serialization::StorageNamed::InMemStorageSpace::read_error_text(why);
    return j;
  }
  switch (code) {
    case block_fillin_request:
    case block_profile_operation: {
      agent_request_t r;
      decode(st, r);
      // The flag tells the shared formatter which of the two codes sent the block.
      j["decoded"] = request_json(r, code == block_profile_operation);
      break;
    }
    case block_create_manifest:
    case block_change_password: {
      training_request_t r;
      decode(st, r);
      j["decoded"] = training_json(r, code == block_create_manifest);
      break;
    }
    case block_highlight_rect: {
      highlight_rect_t r;
      decode(st, r);
      // The rectangle is logged as the array [left, top, right, bottom].
      j["decoded"] = {{"accIDrect", {r.rect.left, r.rect.top, r.rect.right, r.rect.bottom}},
                      {"highlightagent", r.highlight_agent}};
      break;
    }
    case block_reply_window: {
      reply_window_t r;
      decode(st, r);
      j["decoded"] = {{"replytowindow", handle_json(r.reply_to_window)}};
      break;
    }
    // Any other code gets no "decoded" key.
    default:
      break;
  }
  return j;
}

}  // namespace dev_agent
