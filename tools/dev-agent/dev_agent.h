// The development Agent: the Agent's side of every exchange with the component, as a real
// Windows program. It owns the window "Corvantis Pro Agent", the channel's shared buffer and
// its two events, a thread that serves the handshake, the block it leaves for the component
// in "BLOCK_TO_FF", and the global avatar window; it logs everything it receives.
//
// What it does with a transfer is looked up in a table by transfer kind and registered
// message, and a storage block's answer in a table by block code, so that a new exchange is a
// new row and a handler.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/channel/transfer_block.h"
#include "agent/storage/in_mem_storage.h"
#include "dev-agent/agent_log.h"
#include "dev-agent/profiles.h"
#include "manifest/locations/lookup_table_win32.h"
#include "platform/win32_raii.h"

namespace dev_agent {

// Ways of misbehaving on purpose, for the component's tests.
enum class fault_t {
  none,
  no_ack,             // takes every block but never acknowledges
  exit_mid_transfer,  // ends its process after taking a block, before acknowledging
  malformed_block,    // leaves a block whose length word claims more than the mapping holds
  wrong_request_id,   // answers with a request ID one above the one it was asked with
  hold_mutex,         // takes the channel's mutex when it starts and keeps it while it runs
  hung_windows,       // its window and its global avatar never return from a registered message
};
std::optional<fault_t> fault_from_text(const std::string& text);
const char* fault_text(fault_t f);

struct options_t {
  std::string profiles_path;         // empty: no profiles
  std::string log_path = "-";        // "-": standard output
  std::int32_t version = 0x4400;     // announced with notice 2
  // When not empty, the versions of successive announcements (the last one repeated), so that
  // a test can have the component turned off and on again.
  std::vector<std::int32_t> versions;
  fault_t fault = fault_t::none;
  // A slow Agent: waits this long before acknowledging, one delay per transfer in turn, the
  // last repeated (empty: none).
  std::vector<unsigned> ack_delays_ms;
  bool fingers = true;               // the answer to "WM_QV_AGENT_HASFINGERS"
  std::string manifests_path;        // empty: no lookup table is published
  std::string files_root;            // empty: the files sent with "WM_QV_AGENT_MANIFEST" are only logged
  std::string train_profile;         // the profile copied for every manifest made by training
  std::string quicklinks_path;       // empty: the setting "quicklink_filename" is left alone
};

// The file name a trained manifest is stored under in `folder`: "trained-N.xml" with the
// smallest N from 1 that no file there has, whatever the block asked for.
std::filesystem::path trained_manifest_path(const std::filesystem::path& folder);

// Whether `path` names a file inside the folder `root` (both absolute; ".." resolved), so that
// the files a component sends are written only where the Agent was told to write.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& root);

inline constexpr std::size_t buffer_size = 4096;
// Room for the blocks the Agent leaves for the component.
inline constexpr std::size_t agent_block_capacity = 256 * 1024;

class agent_t {
 public:
  agent_t(options_t options, std::vector<profile_t> profiles, agent_log_t& log);
  ~agent_t();
  agent_t(const agent_t&) = delete;
  agent_t& operator=(const agent_t&) = delete;

  // Creates the kernel objects, then the windows (a test that sees the Agent window finds
  // everything else in place). False with a reason when another Agent runs or a step fails.
  bool start(std::string& error);
  // Handles window messages until the Agent window is closed; returns the exit code.
  int run();

  // The window procedures' work (static procedures forward here).
  LRESULT agent_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT avatar_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  // One transfer taken from the buffer, with its payload when it has one.
  struct received_t {
    agent_channel::transfer_t head;
    std::vector<std::uint8_t> payload;  // kind 2: the text; kind 3: the block
    nlohmann::ordered_json entry;       // what the log will show of it
  };
  using transfer_fn = void (agent_t::*)(received_t&);
  struct transfer_handler_t {
    std::uint32_t kind;
    const wchar_t* message;  // nullptr: any message of that kind
    transfer_fn handle;
  };
  using block_fn = void (agent_t::*)(const serialization::StorageNamed::InMemStorageSpace::CInMemStorage&,
                                     received_t&);
  struct block_handler_t {
    std::uint32_t code;
    block_fn handle;
  };
  static const transfer_handler_t transfer_handlers[];
  static const block_handler_t block_handlers[];

  static DWORD WINAPI serve_thread(void* self);
  void serve();
  void take_transfer(std::uint8_t* buffer);
  void read_payload(received_t& r);

  void deliver_relayed(received_t& r);
  void on_manifest_file(received_t& r);
  // Builds the lookup table of options_.manifests_path and publishes it; the log entry.
  bool publish_lookup_table(std::string& error);
  // Warns (on standard error and in the log) when the folder lies outside the folders whose
  // manifests the component reads.
  void warn_outside_manifest_folders(const std::filesystem::path& folder);
  void on_storage_block(received_t& r);
  void on_reply_window(const serialization::StorageNamed::InMemStorageSpace::CInMemStorage& st, received_t& r);
  void on_fillin_request(const serialization::StorageNamed::InMemStorageSpace::CInMemStorage& st, received_t& r);
  void on_create_manifest(const serialization::StorageNamed::InMemStorageSpace::CInMemStorage& st, received_t& r);
  void on_profile_operation(const serialization::StorageNamed::InMemStorageSpace::CInMemStorage& st, received_t& r);
  void on_change_password(const serialization::StorageNamed::InMemStorageSpace::CInMemStorage& st, received_t& r);
  // Stores a trained manifest, republishes the lookup table and ties a copy of the training
  // profile to it; the profile, or null when none was tied (the reason in the log entry).
  const profile_t* store_trained_manifest(const std::string& xml, nlohmann::ordered_json& entry);
  // Publishes the quick-link file as the setting "quicklink_filename"; false with a reason.
  bool publish_quicklinks(std::string& error);

  // Ends the operation the component keeps for a request it will get no data for.
  void send_aborted(std::uint32_t request_id, const char* why);
  // Posts an action request to the browser window, as the Agent's hook does.
  void post_action(std::int32_t action, const char* name);
  // Leaves the storage in "BLOCK_TO_FF" and posts the notice to `to`, or without one to the
  // browser window that announced itself last.
  void send_notice(std::int32_t notice, const serialization::StorageNamed::InMemStorageSpace::CInMemStorage& st,
                   nlohmann::ordered_json entry, HWND to = nullptr);
  // The browser window a request names, when it has announced itself; else null (the last).
  HWND announced_window(std::uintptr_t window) const;

  std::string message_name(UINT message) const;
  UINT registered(const wchar_t* name) const;

  options_t options_;
  std::vector<profile_t> profiles_;
  agent_log_t& log_;

  platform::win32::unique_handle buffer_;
  platform::win32::unique_view buffer_view_;
  platform::win32::unique_handle data_ready_;
  platform::win32::unique_handle buffer_ready_;
  platform::win32::unique_handle agent_block_;
  platform::win32::unique_view agent_block_view_;
  platform::win32::unique_handle stop_;
  platform::win32::unique_handle thread_;
  platform::win32::unique_handle held_mutex_;  // fault hold-mutex
  platform::win32::unique_window agent_window_;
  platform::win32::unique_window avatar_window_;
  std::unique_ptr<manifests::locations::published_lookup_table_t> lookup_table_;
  // The value "quicklink_filename" had before this Agent set it, put back when it ends.
  std::optional<std::wstring> previous_quicklinks_;
  bool quicklinks_set_ = false;
  nlohmann::ordered_json lookup_entry_;
  std::vector<nlohmann::ordered_json> warnings_;  // logged after the start entry

  // The browser windows that announced themselves with block code 6; notices answering a
  // request go to the window it names, the others to the last.
  HWND reply_window_ = nullptr;
  std::vector<HWND> announced_;
  std::size_t announcements_ = 0;
  std::size_t transfers_taken_ = 0;
  // Run on the serving thread once the current transfer is acknowledged.
  std::vector<std::function<void()>> after_ack_;
  std::vector<std::pair<UINT, std::string>> registered_;
};

}  // namespace dev_agent
