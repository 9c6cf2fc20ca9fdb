#include "component/module.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "agent/channel/channel_win32.h"
#include "agent/protocol/window_system_win32.h"
#include "agent/settings/installation_dir_win32.h"
#include "agent/settings/library_settings_win32.h"
#include "agent/settings/resource_library_win32.h"
#include "component/attach.h"
#include "dialogs/choose_manifest_win32.h"
#include "dialogs/icon_settings_win32.h"
#include "feedback/fficon_win32.h"
#include "include_extension/quicklinks/quick_links.h"
#include "include_extension/quicklinks/issued_links.h"
#include "include_extension/recognition/recognizer.h"
#include "include_extension/training/manifest_creation_win32.h"
#include "include_extension/windows/BrowserWindows_win32.h"
#include "manifest/locations/location_source_win32.h"
#include "manifest/locations/lookup_table_win32.h"
#include "manifest/locations/manifest_store.h"
#include "manifest/textfiles/dont_prompt_store.h"
#include "manifest/textfiles/text_saver.h"
#include "platform/module_win32.h"

namespace qvagentclient {
namespace {

// The don't-prompt list; saving it goes through the Agent, which owns the file. Its own channel
// is used only under the store's lock, so windows on other threads may ask and add at once.
class agent_dont_prompt_list_t final : public qvext::recognition::dont_prompt_list_t {
 public:
  agent_dont_prompt_list_t(std::shared_ptr<agent_channel::channel_t> channel, std::uint32_t manifest_message,
                           std::shared_ptr<agent_settings::settings_t> settings)
      : channel_(std::move(channel)),
        settings_(std::move(settings)),
        saver_(*channel_, manifest_message, manifests::locations::process_template_locations()),
        store_(*settings_, saver_) {}
  bool listed(std::u16string_view address) override { return store_.query(address); }
  void add(std::u16string_view address) { store_.add(address); }

 private:
  std::shared_ptr<agent_channel::channel_t> channel_;
  std::shared_ptr<agent_settings::settings_t> settings_;
  manifests::textfiles::text_saver_t saver_;
  manifests::textfiles::dont_prompt_store_t store_;
};

// What belongs to the process rather than to one browser window, made once when the first
// window is built and kept for the process's life: the product settings and the installation's
// flags, the resource library, the registered messages, the don't-prompt list (a page added in one
// window is not offered for training in any other) and the profile links this process issued.
class process_t {
 public:
  process_t()
      : settings_(&agent_settings::process_settings(), [](agent_settings::settings_t*) {}),
        flags_(&agent_settings::process_product_flags(), [](const agent_settings::product_flags_t*) {}),
        messages_(ffagent_window::make_win32_window_system()->messages()),
        prompt_list_(std::make_shared<agent_dont_prompt_list_t>(agent_channel::make_win32_channel(),
                                                                messages_.agent_manifest, settings_)),
        issued_links_(qvext::quicklinks::process_issued_links()) {}

  const std::shared_ptr<agent_settings::settings_t>& settings() const noexcept { return settings_; }
  const std::shared_ptr<const agent_settings::product_flags_t>& flags() const noexcept { return flags_; }
  const std::shared_ptr<agent_dont_prompt_list_t>& prompt_list() const noexcept { return prompt_list_; }
  const std::shared_ptr<qvext::quicklinks::issued_links_t>& issued_links() const noexcept { return issued_links_; }

 private:
  std::shared_ptr<agent_settings::settings_t> settings_;
  std::shared_ptr<const agent_settings::product_flags_t> flags_;
  ffagent_window::registered_messages_t messages_;
  std::shared_ptr<agent_dont_prompt_list_t> prompt_list_;
  std::shared_ptr<qvext::quicklinks::issued_links_t> issued_links_;
};

// Several forms recognized: the user picks one in the form-selection dialog, owned by the
// browser's active window. Each list item stands for its recognized record by position.
class form_dialog_chooser_t final : public qvext::recognition::form_chooser_t {
 public:
  explicit form_dialog_chooser_t(std::shared_ptr<agent_settings::settings_t> settings) : settings_(std::move(settings)) {}

  std::optional<std::size_t> choose(const qvext::recognition::page_state_t& state) override {
    std::vector<manifestformselection_implementation::form_item_t> items;
    items.reserve(state.recognized.size());
    for (const auto& record : state.recognized) {
      const manifests::manifest& manifest = state.manifest_of(record);
      const manifests::form& form = state.form_of(record);
      manifestformselection_implementation::form_item_t item;
      item.choosename = form.options.choosename;
      for (const manifests::form& other : manifest.forms) {
        if (other.fcontext.name == 0) {
          item.first_form_name = other.options.choosename;
          break;
        }
      }
      item.form_index = form.fcontext.name;
      items.push_back(std::move(item));
    }
    dialogs::resource_modules_t modules{qvagentclient::dialog_class_instance(), platform::win32::this_module()};
    return dialogs::choose_form(::GetActiveWindow(), modules, *settings_, items);
  }

 private:

  std::shared_ptr<agent_settings::settings_t> settings_;
};

// What the Agent's requests reach outside the page: the don't-prompt list, the icon settings
// dialog, and the window a field is highlighted over.
class handler_environment_t final : public qvext::handlers::handler_environment_t {
 public:
  handler_environment_t(std::shared_ptr<agent_dont_prompt_list_t> prompt_list,
                        std::shared_ptr<agent_settings::settings_t> settings)
      : prompt_list_(std::move(prompt_list)), settings_(std::move(settings)) {}

  void never_prompt_at(std::u16string_view address) override { prompt_list_->add(address); }

  platform::window_handle_t active_window() override {
    return reinterpret_cast<platform::window_handle_t>(::GetActiveWindow());
  }

  int icon_settings(platform::window_handle_t owner, int initial) override {
    dialogs::resource_modules_t modules{qvagentclient::dialog_class_instance(), platform::win32::this_module()};
    return dialogs::icon_settings(reinterpret_cast<HWND>(owner), modules, *settings_, initial);
  }

  bool highlight_area(platform::window_handle_t top_level_window, qvext::handlers::screen_rect_t& area) override {
    HWND window = qvext::windows::findHighlightWindow(reinterpret_cast<HWND>(top_level_window));
    RECT client{};
    if (!window || !::IsWindow(window) || !::GetClientRect(window, &client)) return false;
    POINT origin{0, 0};
    if (!::ClientToScreen(window, &origin)) return false;
    area = {origin.x + client.left, origin.y + client.top, origin.x + client.right, origin.y + client.bottom};
    return true;
  }

  qvext::training::creation_inputs_t creation_inputs(platform::window_handle_t top_level_window) override {
    return qvext::training::creation_inputs_for_window(top_level_window);
  }

 private:
  std::shared_ptr<agent_dont_prompt_list_t> prompt_list_;
  std::shared_ptr<agent_settings::settings_t> settings_;
};

process_t& process() {
  static process_t the_process;
  return the_process;
}

}  // namespace

qvext::window_seams_t component_seams() {
  const process_t& shared = process();
  qvext::window_seams_t seams;
  seams.channel = agent_channel::make_win32_channel();
  seams.windows = ffagent_window::make_win32_window_system();
  seams.settings = shared.settings();
  seams.flags = shared.flags();
  seams.recognition.manifests = std::make_shared<qvext::recognition::lookup_table_manifests_t>(
      std::make_shared<manifests::locations::shared_lookup_table_t>(),
      manifests::locations::manifest_folders(manifests::locations::process_template_locations().roots(),
                                           agent_settings::read_installation_dir()));
  seams.recognition.prompt_list = shared.prompt_list();
  seams.recognition.settings = shared.settings();
  seams.recognition.chooser = std::make_shared<form_dialog_chooser_t>(shared.settings());
  seams.environment = std::make_shared<handler_environment_t>(shared.prompt_list(), shared.settings());
  feedback::feedback_config_t icon;
  icon.settings = shared.settings();
  icon.flags = *shared.flags();
  icon.resources = agent_settings::resource_library();
  seams.display = feedback::make_feedback_display(std::move(icon));
  // Quick links: records from the installation's quick-link file.
  seams.quick_link_records =
      qvext::quicklinks::store_records(shared.settings(), manifests::locations::process_template_locations());
  seams.issued_links = shared.issued_links();
  return seams;
}

}  // namespace qvagentclient
