// The Agent's requests on a real page with real recognition: one browser window built from its
// seams (a recording channel and windowing system, manifests the test holds, settings in memory,
// a recording environment and feedback display), its message window made for the browser's
// top-level window, and helpers to play the Agent (action requests, notices, icon commands) and
// read what was sent.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/protocol/protocol_fakes.h"
#include "agent/settings/memory_settings.h"
#include "agent/storage/message_codec.h"
#include "docmodel/page.h"
#include "testing/recording_display.h"
#include "include_extension/browser_window.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/recognition/recognition_fixture.h"
#include "manifest/reader.h"
#include "tracecore/test_sink.h"
#include "vocabulary/feedback_display.h"

namespace qvext::handlers::fixture {

using recognition::fixture::login_form;
using recognition::fixture::login_page;
using recognition::fixture::manifest_of;
using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;
using tracecore::testing::capture_t;

constexpr window_handle_t kTarget = 0x100;
constexpr window_handle_t kAgent = 0x200;
constexpr window_handle_t kRequester = 0x300;
constexpr char kPassword[] = "s3cret-Pa55";

inline std::uint32_t g_tick = 0x9000;
inline std::uint32_t next_tick() { return g_tick += 17; }

struct environment_t final : handler_environment_t {
  std::vector<std::u16string> never_prompt;
  int choice = 0;
  std::optional<int> offered;  // the dialog's initial choice, when it ran
  std::uintptr_t owner = 0;    // the window that owned it
  std::optional<screen_rect_t> area;
  window_handle_t active = 0;  // what active_window answers
  void never_prompt_at(std::u16string_view address) override { never_prompt.emplace_back(address); }
  window_handle_t active_window() override { return active; }
  int icon_settings(std::uintptr_t owner_window, int initial) override {
    owner = owner_window;
    offered = initial;
    return choice;
  }
  bool highlight_area(std::uintptr_t, screen_rect_t& out) override {
    if (!area) return false;
    out = *area;
    return true;
  }
  training::creation_inputs_t creation_inputs(std::uintptr_t) override {
    training::creation_inputs_t inputs;
    inputs.caption = u"Bank";
    inputs.window_class = u"MozillaWindowClass";
    inputs.new_guid = [n = std::uint8_t(0)]() mutable {
      training::guid_bytes_t guid{};
      guid[0] = ++n;
      return guid;
    };
    inputs.file_time_now = [] { return std::uint64_t(0x01D0000012345678); };
    return inputs;
  }
};

// The feedback icon as the window drives it (tests/testing/recording_display.h).
using qvtest::recording_display_t;

// The manifests the test holds, for every address.
class held_manifests_t final : public recognition::manifest_source_t {
 public:
  explicit held_manifests_t(std::vector<manifests::manifest>& list) : list_(list) {}
  std::vector<manifests::manifest> load_for_address(std::u16string_view) override { return list_; }

 private:
  std::vector<manifests::manifest>& list_;
};

// One browser window over the given fakes; only what a test names differs from the real window.
struct window_parts_t {
  std::vector<manifests::manifest> manifests;
  std::shared_ptr<recognition::fixture::fixed_choice_t> chooser = std::make_shared<recognition::fixture::fixed_choice_t>();
  std::shared_ptr<recognition::fixture::listed_addresses_t> prompt_list =
      std::make_shared<recognition::fixture::listed_addresses_t>();
  std::shared_ptr<agent_settings::memory_settings_t> settings = std::make_shared<agent_settings::memory_settings_t>();
  std::shared_ptr<environment_t> environment = std::make_shared<environment_t>();
  std::shared_ptr<recording_display_t> feedback = std::make_shared<recording_display_t>();
  std::shared_ptr<agent_settings::product_flags_t> flags = std::make_shared<agent_settings::product_flags_t>();
  std::shared_ptr<qvtest::fake_channel_t> channel = std::make_shared<qvtest::fake_channel_t>();
  std::shared_ptr<qvtest::fake_windows_t> windows = std::make_shared<qvtest::fake_windows_t>();
  // What the window shows its icon on and reads its quick links from; a test may put others
  // here before the window is built (PageJob's preparing constructor).
  std::shared_ptr<vocabulary::feedback_display_t> display = feedback;
  quicklinks::record_source_fn quick_link_records = [](std::int32_t) {
    return manifests::quicklinks::quicklink_info_t{};
  };

  qvext::window_seams_t seams() {
    qvext::window_seams_t seams;
    seams.channel = channel;
    seams.windows = windows;
    seams.settings = settings;
    seams.flags = flags;
    seams.recognition.manifests = std::make_shared<held_manifests_t>(manifests);
    seams.recognition.prompt_list = prompt_list;
    seams.recognition.settings = settings;
    seams.recognition.chooser = chooser;
    seams.environment = environment;
    seams.display = display;
    seams.quick_link_records = quick_link_records;
    seams.issued_links = std::make_shared<quicklinks::issued_links_t>();
    seams.ticks = &next_tick;
    return seams;
  }
};

class PageJob : public ::testing::Test, protected window_parts_t {
 protected:
  PageJob() = default;
  // The window built after `prepare` has changed the parts.
  explicit PageJob(const std::function<void(window_parts_t&)>& prepare) : window(prepared(prepare)) {}

  void SetUp() override {
    windows->live = {kTarget, kAgent, kRequester};
    manifests.push_back(manifest_of({login_form("")}, "bank.xml"));
    ASSERT_TRUE(window.start(kTarget, kAgent));
    channel->blocks.clear();
  }
  void TearDown() override { tracker.clear_active_document(); }

  nsCOMPtr<nsIDOMDocument> activate(const docmodel::page_t& p) {
    nsCOMPtr<nsIDOMDocument> doc = p.document();
    EXPECT_TRUE(tracker.activate(doc));
    return doc;
  }
  // Recognizes the document anew, as activation does; true when a form was recognized.
  bool recognize(nsIDOMDocument* doc) { return window.recognition().update_page_state(doc).recognized != 0; }
  const ffagent_window::registered_messages_t& m() { return windows->numbers; }
  void forward(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    ffagent_window::forwarded_message_t record{std::uint32_t(kTarget), message, wparam, lparam};
    window.protocol().window_procedure(m().hook_ffwm, 0, reinterpret_cast<std::intptr_t>(&record));
  }
  void action(std::int32_t request) { forward(m().action_request, std::uint32_t(kRequester), std::uint32_t(request)); }
  void menu(std::int32_t command) { window.protocol().run_icon_command(command); }
  void notice(std::int32_t value, std::vector<std::uint8_t> block) {
    channel->block_to_ff = std::move(block);
    forward(m().agent_request, std::uint32_t(value), 0);
  }
  std::vector<std::uint32_t> fillin_replies() const {
    std::vector<std::uint32_t> codes;
    for (const auto& r : channel->relays)
      if (r.message == windows->numbers.fillin_reply) codes.push_back(r.lparam);
    return codes;
  }
  // The requests sent to the Agent, decoded.
  template <class Record>
  Record sent(std::size_t index, std::int32_t code) {
    EXPECT_LT(index, channel->blocks.size());
    Record record;
    if (index >= channel->blocks.size()) return record;
    EXPECT_EQ(channel->blocks[index].code, std::uint32_t(code));
    CInMemStorage storage;
    EXPECT_EQ(ffactions::read_block(channel->blocks[index].bytes, storage),
              serialization::StorageNamed::InMemStorageSpace::read_error::none);
    ffactions::decode(storage, record);
    return record;
  }
  static ffactions::data_notice_t data_for(std::uint32_t request_id, int submit = 1) {
    ffactions::data_notice_t data;
    data.request_id = request_id;
    data.data.submit_profile = submit;
    ffactions::profile_item_t user;
    user.dbname = "user";
    user.value = platform::secret_u16_t(u"alice");
    ffactions::profile_item_t password;
    password.dbname = "pwd";
    password.value = platform::secret_u16_t(u"s3cret-Pa55");
    data.data.items.push_back(std::move(user));
    data.data.items.push_back(std::move(password));
    return data;
  }

  qvext::window_seams_t prepared(const std::function<void(window_parts_t&)>& prepare) {
    prepare(*this);
    return seams();
  }

  qvext::browser_window_t window{seams()};
  documents::document_tracker_t& tracker = window.documents();
};

}  // namespace qvext::handlers::fixture
