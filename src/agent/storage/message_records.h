// The records that travel between the Agent and the handlers: what the Agent's notices carry,
// what the action requests hand over, and the bodies of the requests the component starts.
// Default member values are the values a handler sees when the block lacks an entry.
//
// Window handles travel as 32-bit integers (window handles are 32-bit significant); a record
// keeps them pointer-sized and the conversion sign-extends, as Windows does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "agent/storage/in_mem_storage.h"
#include "platform/secret.h"
#include "platform/window_handle.h"

namespace ffactions {

using platform::window_handle_t;
using rect32_t = serialization::StorageNamed::InMemStorageSpace::rect32_t;

// --- Records of the action requests ----------------------------------------------------------

// "dofillin": who asked, and whom to answer.
struct fillin_request_t {
  static constexpr std::int32_t state_idle = 49;
  static constexpr std::int32_t reply_sent = 50;      // the fill-in request went to the Agent
  static constexpr std::int32_t reply_not_sent = 51;  // it did not
  window_handle_t browser_window = 0;
  window_handle_t reply_window = 0;
  std::int32_t state = state_idle;
  std::int32_t profile_index = -1;  // -1: the Agent chooses

  // After its reply the record is idle again.
  void set_idle() noexcept { *this = fillin_request_t{}; }
  friend bool operator==(const fillin_request_t&, const fillin_request_t&) = default;
};

// "checklogin": who asked, and whom to answer.
struct check_request_t {
  static constexpr std::int32_t state_answered = 59;
  static constexpr std::int32_t reply_not_trained = 60;
  static constexpr std::int32_t reply_no_document = 61;
  static constexpr std::int32_t reply_trained = 62;
  window_handle_t browser_window = 0;
  window_handle_t reply_window = 0;
  std::int32_t state = 0;

  void set_answered() noexcept { *this = check_request_t{0, 0, state_answered}; }
  friend bool operator==(const check_request_t&, const check_request_t&) = default;
};

// --- Notices from the Agent ------------------------------------------------------------------

enum notice_code : std::int32_t {
  notice_uninitialized = 0,
  notice_request_aborted = 1,
  notice_agent_version = 2,
  notice_highlight = 3,
  notice_send_data = 4,
};

struct aborted_notice_t {
  std::uint32_t request_id = 0;  // "requestID"
  friend bool operator==(const aborted_notice_t&, const aborted_notice_t&) = default;
};

struct version_notice_t {
  std::int32_t version = 0;  // "version", compared as a signed number
  friend bool operator==(const version_notice_t&, const version_notice_t&) = default;
};

struct highlight_notice_t {
  std::uint32_t request_id = 0;     // "requestID"
  std::int32_t acc_id = -1;         // "accID"
  std::int32_t highlight_agent = 0; // "highlightagent", sent back with the rectangle
  friend bool operator==(const highlight_notice_t&, const highlight_notice_t&) = default;
};

// One item of the profile to fill ("profileitems"). The value is a credential: it is held in a
// wiping holder, so items move and are never copied.
struct profile_item_t {
  std::int32_t value_op = 0;        // "value_op"
  std::int32_t displayname_op = 0;  // "displayname_op"
  std::u16string displayname;       // "displayname"
  platform::secret_u16_t value;     // "value" (a credential: never traced)
  std::string dbname;               // "dbname"
  std::int32_t memid = -1;          // "memid"
  friend bool operator==(const profile_item_t&, const profile_item_t&) = default;
};

// Section "datatofillin".
struct fillin_data_t {
  std::int32_t operation = 0;       // "operation"
  std::int32_t profile_index = 0;   // "profileindex"
  std::u16string profile_name;      // "profilename"
  std::u16string qlink_name;        // "qlinkname"
  std::int32_t submit_profile = 0;  // "submitprofile"
  std::string update_date;          // "updatedate"
  std::int32_t form_index = 0;      // "formindex"
  bool qlwocred = false;            // "qlwocred"
  std::vector<profile_item_t> items;  // "profileitems", in array order
  friend bool operator==(const fillin_data_t&, const fillin_data_t&) = default;
};

struct data_notice_t {
  std::uint32_t request_id = 0;           // "requestID"
  std::u16string manifest_xml;            // "manifestasstring"; empty: none sent
  bool is_change_password_profile = false;  // "ischangepasswordprofile"
  fillin_data_t data;                     // "datatofillin"
  friend bool operator==(const data_notice_t&, const data_notice_t&) = default;
};

// --- Requests to the Agent (storage block codes) ---------------------------------------------

enum block_code : std::int32_t {
  block_fillin_request = 1,
  block_create_manifest = 2,
  block_profile_operation = 3,
  block_change_password = 4,
  block_highlight_rect = 5,
  block_reply_window = 6,
};

// Codes 1 and 3: the fill-in request and the profile operation on a recognised form.
struct agent_request_t {
  std::uint32_t request_id = 0;        // "callheader"/"requestID"
  window_handle_t target_window = 0;   // "callheader"/"targetwnd"
  window_handle_t active_window = 0;   // "callheader"/"activewnd"
  std::int32_t operation = 0;          // "operation", code 3 only: 1 train, 3 edit profile
  std::u16string manifest_name;        // "manifestprofileID"/"manifestfilename"
  std::int32_t current_form = 0;       // "manifestprofileID"/"currentformindex"
  std::int32_t profile_index = -1;     // "manifestprofileID"/"profileindex"; -1: the Agent chooses
  friend bool operator==(const agent_request_t&, const agent_request_t&) = default;
};

// Codes 2 and 4: training produced a manifest, or a password change is under way.
struct training_request_t {
  std::uint32_t request_id = 0;        // "callheader"/"requestID"
  window_handle_t target_window = 0;   // "callheader"/"targetwnd"
  window_handle_t active_window = 0;   // "callheader"/"activewnd"
  std::string domain_manifest_names;   // "domainmanifestnames", one per line
  std::string new_manifest_xml;        // "newmanifestasstring", code 2 only
  friend bool operator==(const training_request_t&, const training_request_t&) = default;
};

// Code 5: the answer to a highlight notice.
struct highlight_rect_t {
  rect32_t rect;                    // "accIDrect", screen coordinates
  std::int32_t highlight_agent = 0; // "highlightagent"
  friend bool operator==(const highlight_rect_t&, const highlight_rect_t&) = default;
};

// Code 6: the message window announces where replies go.
struct reply_window_t {
  window_handle_t reply_to_window = 0;  // "replytowindow": the browser's top-level window
  friend bool operator==(const reply_window_t&, const reply_window_t&) = default;
};

}  // namespace ffactions
