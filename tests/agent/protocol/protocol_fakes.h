// Stand-ins for what the message window talks to, for tests that run natively: the recording
// channel of tests/testing, a windowing system with windows as numbers and properties in a map,
// and a feedback display that records its calls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "agent/channel/agent_channel.h"
#include "agent/protocol/ffcomm.h"
#include "agent/protocol/window_system.h"
#include "agent/storage/in_mem_storage.h"
#include "agent/storage/message_codec.h"
#include "platform/utf.h"
#include "testing/recording_display.h"
#include "testing/fake_channel.h"
#include "vocabulary/feedback_display.h"

namespace qvtest {

// The bytes of a storage as the Agent would write them.
inline std::vector<std::uint8_t> block_of(const serialization::StorageNamed::InMemStorageSpace::CInMemStorage& st) {
  // When serialize returns zero the result is empty, whatever length the block reports; otherwise
  // it copies exactly `length` bytes from the block's data.
  serialization::StorageNamed::InMemStorageSpace::CInMemStorage::block_t block;
  std::size_t n = st.serialize(block);
  std::size_t length = 0;
  const std::uint8_t* p = std::as_const(block).data(&length);
  return std::vector<std::uint8_t>(p, p + (n ? length : 0));
}

// Encodes the record into a fresh in-memory storage with ffactions::encode and hands back those
// bytes through block_of, so a test gets a record's bytes without writing the storage itself.
template <class Record>
std::vector<std::uint8_t> block_of_record(const Record& record) {
  serialization::StorageNamed::InMemStorageSpace::CInMemStorage st;
  ffactions::encode(record, st);
  return block_of(st);
}

// Window handles are plain numbers and a window exists only while it is in `live`; the vectors and
// counters note what the code under test asked for; `class_fails` and `create_fails` make
// registration or creation fail.
struct fake_windows_t final : ffagent_window::window_system_t {
  // Returned by messages(); send_to_other_program compares each message with its has_fingers
  // member to pick the answer.
  ffagent_window::registered_messages_t numbers{0xC001, 0xC002, 0xC003, 0xC004, 0xC005, 0xC006, 0xC007,
                                                0xC008, 0xC009, 0xC00A, 0xC00B, 0xC00C, 0xC00D, 0xC00E};
  std::set<window_handle_t> live;
  // Maps a child to its parent; top_level_ancestor follows these links upward.
  std::map<window_handle_t, window_handle_t> parent_of;  // child windows
  std::map<std::pair<window_handle_t, std::wstring>, std::uintptr_t> properties;
  bool class_fails = false;
  bool create_fails = false;
  int classes_registered = 0;
  // Handed out and then incremented by each successful create_message_window, so handles do not
  // repeat and are never 0.
  window_handle_t next_window = 0x5000;
  std::optional<std::intptr_t> has_fingers_answer = 1;  // none: the Agent's window does not answer
  bool from_this_thread = true;          // what sent_from_this_thread answers
  std::set<window_handle_t> own;         // windows of this process
  std::vector<std::uint32_t> sent;       // messages sent with send_to_other_program
  std::vector<std::uint32_t> posted;     // messages posted
  std::vector<std::uint32_t> defaulted;  // messages handed to the default procedure
  std::vector<window_handle_t> destroyed;

  const ffagent_window::registered_messages_t& messages() override { return numbers; }
  // Zero is never a window, even if a test puts it into `live`.
  bool is_window(window_handle_t w) override { return w != 0 && live.count(w) != 0; }
  // A window with no entry in parent_of is its own top-level ancestor; with {0x5001 -> 0x5000},
  // asking for 0x5001 gives 0x5000.
  window_handle_t top_level_ancestor(window_handle_t w) override {
    while (parent_of.count(w)) w = parent_of[w];
    return w;
  }
  window_handle_t active = 0;  // what active_window answers
  window_handle_t active_window() override { return active; }
  std::string describe(window_handle_t w) override { return "[" + std::to_string(w) + "]"; }
  std::uint32_t last_error() override { return 5; }
  bool register_class() override {
    if (class_fails) return false;
    ++classes_registered;
    return true;
  }
  // On failure it returns 0 without touching the owner. Otherwise the owner pointer is stored
  // under kThisProperty and the window attached before wm::create reaches the owner's procedure,
  // so that procedure runs with its window and property already in place.
  window_handle_t create_message_window(ffagent_window::ffcomm_t& owner) override {
    if (create_fails) return 0;
    window_handle_t w = next_window++;
    live.insert(w);
    properties[{w, ffagent_window::kThisProperty}] = reinterpret_cast<std::uintptr_t>(&owner);
    owner.attach_window(w);
    owner.window_procedure(ffagent_window::wm::create, 0, 0);
    return w;
  }
  // The handle is recorded even if it was not live; its properties stay in the map, so
  // get_property still finds them after destruction.
  void destroy_window(window_handle_t w) override {
    destroyed.push_back(w);
    live.erase(w);
  }
  // Refuses a window that is not live and returns false; create_message_window writes the map
  // directly, so its property is not subject to this check.
  bool set_property(window_handle_t w, const wchar_t* name, std::uintptr_t value) override {
    if (!is_window(w)) return false;
    properties[{w, name}] = value;
    return true;
  }
  // An absent property reads as 0, as does one stored as 0.
  std::uintptr_t get_property(window_handle_t w, const wchar_t* name) override {
    auto it = properties.find({w, name});
    return it == properties.end() ? 0 : it->second;
  }
  void remove_property(window_handle_t w, const wchar_t* name) override { properties.erase({w, name}); }
  // Not part of window_system_t: lets a test tell an absent property from one set to 0, which
  // get_property cannot.
  bool has_property(window_handle_t w, const wchar_t* name) const { return properties.count({w, name}) != 0; }
  // Every message is recorded; has_fingers gets `has_fingers_answer` (nullopt when the Agent's
  // window should not answer), and every other message gets 0.
  std::optional<std::intptr_t> send_to_other_program(window_handle_t, std::uint32_t message, std::uintptr_t,
                                                     std::intptr_t) override {
    sent.push_back(message);
    return message == numbers.has_fingers ? has_fingers_answer : std::optional<std::intptr_t>(0);
  }
  // Posting always succeeds and only records the message.
  bool post_message(window_handle_t, std::uint32_t message, std::uintptr_t, std::intptr_t) override {
    posted.push_back(message);
    return true;
  }
  bool sent_from_this_thread() override { return from_this_thread; }
  bool owned_by_this_process(window_handle_t w) override { return own.count(w) != 0; }
  // Returns 0x77 for every message, so a test can see whether the window procedure's result came
  // from here.
  std::intptr_t default_procedure(window_handle_t, std::uint32_t message, std::uintptr_t, std::intptr_t) override {
    defaulted.push_back(message);
    return 0x77;
  }
};

// The feedback icon the message window drives.
using fake_feedback_t = recording_display_t;

}  // namespace qvtest
