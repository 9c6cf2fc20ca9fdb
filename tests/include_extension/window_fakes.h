// The seams of one browser window as fakes a test can look into: the channel to the Agent, the
// settings and flags, the manifests, the user's lists and dialogs, the feedback icon and the
// quick-link records. The window system is the one the test gives (the system's own under Wine).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agent/protocol/window_system.h"
#include "agent/settings/memory_settings.h"
#include "agent/settings/product_flags.h"
#include "include_extension/browser_window.h"
#include "include_extension/handlers/handler_environment.h"
#include "include_extension/recognition/recognition_sources.h"
#include "manifest/quicklinks/quicklink_store.h"
#include "testing/fake_channel.h"
#include "testing/recording_display.h"
#include "vocabulary/feedback_display.h"

namespace qvtest {

// Lists nothing, shows no dialog (choice 0), finds no window.
struct quiet_environment_t final : qvext::handlers::handler_environment_t {
  void never_prompt_at(std::u16string_view) override {}
  platform::window_handle_t active_window() override { return 0; }
  int icon_settings(platform::window_handle_t, int) override { return 0; }
  bool highlight_area(platform::window_handle_t, qvext::handlers::screen_rect_t&) override { return false; }
  qvext::training::creation_inputs_t creation_inputs(platform::window_handle_t) override {
    qvext::training::creation_inputs_t inputs;
    qvext::training::use_system_services(inputs);
    return inputs;
  }
};

struct window_fakes_t {
  std::shared_ptr<fake_channel_t> channel = std::make_shared<fake_channel_t>();
  std::shared_ptr<agent_settings::memory_settings_t> settings = std::make_shared<agent_settings::memory_settings_t>();
  std::shared_ptr<agent_settings::product_flags_t> flags = std::make_shared<agent_settings::product_flags_t>();
  std::shared_ptr<recording_display_t> display = std::make_shared<recording_display_t>();
  std::shared_ptr<quiet_environment_t> environment = std::make_shared<quiet_environment_t>();
  std::vector<manifests::manifest> manifests;  // what every address loads
  // The quick-link records (none found unless a test says otherwise); `on_quick_link` runs in
  // each lookup, so a test can throw from inside a browser call or drop a reference there.
  std::function<manifests::quicklinks::quicklink_info_t(std::int32_t)> records;
  std::function<void()> on_quick_link;
  int record_lookups = 0;

  qvext::window_seams_t seams(std::shared_ptr<ffagent_window::window_system_t> windows,
                              qvext::documents::tick_source_t ticks = nullptr) {
    qvext::window_seams_t s;
    s.channel = channel;
    s.windows = std::move(windows);
    s.settings = settings;
    s.flags = flags;
    s.recognition.manifests = std::make_shared<held_t>(manifests);
    s.recognition.settings = settings;
    s.environment = environment;
    s.display = display;
    s.quick_link_records = [this](std::int32_t number) {
      ++record_lookups;
      if (on_quick_link) on_quick_link();
      return records ? records(number) : manifests::quicklinks::quicklink_info_t{};
    };
    s.issued_links = std::make_shared<qvext::quicklinks::issued_links_t>();
    s.ticks = ticks;
    return s;
  }

 private:
  class held_t final : public qvext::recognition::manifest_source_t {
   public:
    explicit held_t(std::vector<manifests::manifest>& list) : list_(list) {}
    std::vector<manifests::manifest> load_for_address(std::u16string_view) override { return list_; }

   private:
    std::vector<manifests::manifest>& list_;
  };
};

}  // namespace qvtest
