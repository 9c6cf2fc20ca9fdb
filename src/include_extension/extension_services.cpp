/*
 * Supplies do-nothing versions of each collaborator interface that extension_services_t holds, and
 * fill_defaults puts them into whichever members are null. Each default answers "nothing found"
 * with false, empty text, empty facts or no manifest, and the methods meant to act do nothing.
 * Members that are already set are kept, so fill_defaults can run after a caller has filled some
 * of them, and running it again changes nothing.
 */
#include "include_extension/extension_services.h"

#include "agent/settings/memory_settings.h"

namespace qvext {
namespace {

class no_recognition_t final : public recognition_t {
 public:
  bool update_page_state(nsISupports*) override { return false; }
  // The mode is still set to trained, so a caller that reads it after the false answer gets a
  // defined value.
  bool feedback_decision(nsISupports*, feedback_mode& mode) override {
    mode = feedback_mode::trained;
    return false;
  }
  std::u16string web_domain_name(nsISupports*) override { return {}; }
  page_facts_t page_facts(nsISupports*) override { return {}; }
  std::optional<manifests::manifest> recognized_manifest(nsISupports*) override { return std::nullopt; }
};

class no_page_states_t final : public page_state_cache_t {
 public:
  void erase(std::uint32_t) override {}
  bool page_is_trained(nsISupports*) override { return false; }
  bool screen_is_password_change(nsISupports*) override { return false; }
  bool page_is_good_for_logon(nsISupports*) override { return false; }
  manifest_icon_options_t page_manifest_options(nsISupports*) override { return {}; }
};

class no_quick_links_t final : public quick_links_t {
 public:
  // uri_out is left as it was, so a caller reads whatever it held before the call.
  void to_profile_link(const nsAString&, nsAString&) override {}
  // found is not written, so the caller's own initial value stands.
  void on_profile_link(nsISupports*, const nsAString&, nsAString&, PRInt32*) override {}
  void fill_in_at_activation(nsISupports*, nsISupports*) override {}
};

class no_feedback_t final : public feedback_display_t {
 public:
  void create(std::uintptr_t, std::uintptr_t, icon_command_fn) override {}
  void destroy() override {}
  void on_browser_message(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
  void on_finger_activity(std::uintptr_t, std::intptr_t) override {}
  void hide() override {}
  void show(const std::u16string&, feedback_mode) override {}
};

// Never created, so every Initialize looks for the Agent's window anew.
class no_message_window_t final : public message_window_t {
 public:
  bool alive() override { return false; }
  // create reports success while alive stays false, so creation never fails, yet the window never
  // counts as existing.
  bool create(const handler_context_t&) override { return true; }
  void destroy() override {}
};

class no_environment_t final : public handler_environment_t {
 public:
  void never_prompt_at(std::u16string_view) override {}
  int icon_settings(std::uintptr_t, int) override { return 0; }
  bool highlight_area(std::uintptr_t, screen_rect_t&) override { return false; }
  // Unlike the other defaults, this one returns real inputs filled by use_system_services rather
  // than empty ones.
  training::creation_inputs_t creation_inputs(std::uintptr_t) override {
    training::creation_inputs_t inputs;
    training::use_system_services(inputs);
    return inputs;
  }
};

}  // namespace

void extension_services_t::fill_defaults() {
  if (!recognition) recognition = std::make_shared<no_recognition_t>();
  if (!page_states) page_states = std::make_shared<no_page_states_t>();
  if (!quick_links) quick_links = std::make_shared<no_quick_links_t>();
  if (!feedback) feedback = std::make_shared<no_feedback_t>();
  if (!message_window) message_window = std::make_shared<no_message_window_t>();
  // This default is the real page_control_detection_t, not a stub. The channel and settings
  // defaults also come from outside this file.
  if (!controls) controls = std::make_shared<controls::page_control_detection_t>();
  if (!channel) channel = std::make_shared<agent_channel::no_agent_channel_t>();
  // product_flags is a callable; its default builds a value-initialized product_flags_t on each
  // call.
  if (!product_flags) product_flags = [] { return agent_settings::product_flags_t{}; };
  if (!settings) settings = std::make_shared<agent_settings::memory_settings_t>();
  if (!environment) environment = std::make_shared<no_environment_t>();
}

}  // namespace qvext
