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
#include "include_extension/handlers/agent_link.h"
#include "include_extension/quicklinks/quick_links.h"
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

// The process's settings as a shared collaborator; the settings themselves live as long as the
// process.
std::shared_ptr<agent_settings::settings_t> process_settings() {
  return std::shared_ptr<agent_settings::settings_t>(&agent_settings::process_settings(),
                                                     [](agent_settings::settings_t*) {});
}

// The don't-prompt list; saving it goes through the Agent, which owns the file.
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

// One list for the whole process, loaded when the first browser window is made: a page added
// in one window is not offered for training in any other. Its own channel is used only under
// the store's lock, so windows on other threads may ask and add at once.
std::shared_ptr<agent_dont_prompt_list_t> process_prompt_list(std::uint32_t manifest_message) {
  static const std::shared_ptr<agent_dont_prompt_list_t> list =
      std::make_shared<agent_dont_prompt_list_t>(agent_channel::make_win32_channel(), manifest_message,
                                                 process_settings());
  return list;
}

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
class handler_environment_t final : public qvext::handler_environment_t {
 public:
  handler_environment_t(std::shared_ptr<agent_dont_prompt_list_t> prompt_list,
                        std::shared_ptr<agent_settings::settings_t> settings)
      : prompt_list_(std::move(prompt_list)), settings_(std::move(settings)) {}

  void never_prompt_at(std::u16string_view address) override { prompt_list_->add(address); }

  int icon_settings(std::uintptr_t owner, int initial) override {
    dialogs::resource_modules_t modules{qvagentclient::dialog_class_instance(), platform::win32::this_module()};
    return dialogs::icon_settings(reinterpret_cast<HWND>(owner), modules, *settings_, initial);
  }

  bool highlight_area(std::uintptr_t top_level_window, qvext::screen_rect_t& area) override {
    HWND window = qvext::windows::findHighlightWindow(reinterpret_cast<HWND>(top_level_window));
    RECT client{};
    if (!window || !::IsWindow(window) || !::GetClientRect(window, &client)) return false;
    POINT origin{0, 0};
    if (!::ClientToScreen(window, &origin)) return false;
    area = {origin.x + client.left, origin.y + client.top, origin.x + client.right, origin.y + client.bottom};
    return true;
  }

  qvext::training::creation_inputs_t creation_inputs(std::uintptr_t top_level_window) override {
    return qvext::training::creation_inputs_for_window(top_level_window);
  }

 private:
  std::shared_ptr<agent_dont_prompt_list_t> prompt_list_;
  std::shared_ptr<agent_settings::settings_t> settings_;
};

// What the feedback icon asks about the page in front of the user.
class feedback_page_t final : public feedback::feedback_page_t {
 public:
  feedback_page_t(std::shared_ptr<qvext::page_state_cache_t> states, const qvext::documents::document_tracker_t& documents)
      : states_(std::move(states)), documents_(documents) {}
  qvext::manifest_icon_options_t icon_options() override {
    nsCOMPtr<nsIDOMDocument> active = documents_.getActiveDocument();
    return states_->page_manifest_options(active.get());
  }

 private:
  std::shared_ptr<qvext::page_state_cache_t> states_;
  const qvext::documents::document_tracker_t& documents_;
};

}  // namespace

CExtensionImpl::options_t component_options() {
  CExtensionImpl::options_t options;
  auto windows = ffagent_window::make_win32_window_system();
  options.services.channel = agent_channel::make_win32_channel();
  options.services.product_flags = [] { return agent_settings::process_product_flags(); };
  // Recognition keeps its page states by the IDs this window's documents were given; the
  // message window is installed after it, so that its page queries read those states.
  options.bind_services = [windows](qvext::extension_services_t& services,
                                    qvext::documents::document_tracker_t& documents) {
    auto settings = process_settings();
    qvext::recognition::recognizer_sources_t sources;
    sources.manifests = std::make_shared<qvext::recognition::lookup_table_manifests_t>(
        std::make_shared<manifests::locations::shared_lookup_table_t>(),
        manifests::locations::manifest_folders(manifests::locations::process_template_locations().roots(),
                                             agent_settings::read_installation_dir()));
    auto prompt_list = process_prompt_list(windows->messages().agent_manifest);
    sources.prompt_list = prompt_list;
    services.settings = settings;
    services.environment = std::make_shared<handler_environment_t>(prompt_list, settings);
    sources.settings = settings;
    sources.chooser = std::make_shared<form_dialog_chooser_t>(settings);
    qvext::recognition::add_recognition(
        services,
        [&documents](nsISupports* document, bool report_missing) {
          return documents.document_id(document, report_missing);
        },
        std::move(sources));
    feedback::feedback_config_t icon;
    icon.settings = settings;
    icon.flags = agent_settings::process_product_flags();
    icon.resources = agent_settings::resource_library();
    icon.page = std::make_shared<feedback_page_t>(services.page_states, documents);
    services.feedback = feedback::make_feedback_display(std::move(icon));
    qvext::handlers::install_agent_link(services, windows);

    // Quick links: records from the installation's quick-link file, the pending profile kept
    // with this window's documents, the manifest to fill from the page states recognition keeps.
    qvext::quicklinks::quicklink_fillin_t quicklink_fillin;
    quicklink_fillin.recognized_manifest = qvext::quicklinks::recognized_manifest_of(services.recognition);
    quicklink_fillin.start_fillin = qvext::handlers::fillin_starter(services);
    services.quick_links = qvext::quicklinks::make_quick_links(
        qvext::quicklinks::store_records(settings, manifests::locations::process_template_locations()), documents,
        std::move(quicklink_fillin));
  };
  return options;
}

}  // namespace qvagentclient
