// Collaborators that record what the browser flows asked of them, for the class-level tests.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include_extension/extension_services.h"

namespace qvtest {

// One object stands in for all six collaborator interfaces, so a test reads a single ordered log
// of what the flows asked for and steers their answers through the public fields below.
struct recording_services_t : qvext::recognition_t,
                           qvext::page_state_cache_t,
                           qvext::quick_links_t,
                           qvext::feedback_display_t,
                           qvext::message_window_t,
                           qvext::controls::control_detection_t {
  // Appended in call order across every interface; entries are fixed tags such as "hide" or
  // "destroy", except that show records "show " followed by the mode's integer value.
  std::vector<std::string> calls;
  // Returned by feedback_decision; decided_mode is written to the out parameter whether or not
  // this is true.
  bool show_feedback = false;
  qvext::feedback_mode decided_mode = qvext::feedback_mode::trained;
  // Set by the create that takes a handler context and cleared by destroy; alive() reports it.
  bool window_alive = false;
  bool has_controls = false;
  // Each id passed to erase, in order, duplicates kept.
  std::vector<std::uint32_t> erased;
  std::vector<std::uintptr_t> created_for;  // top-level window, agent window
  std::function<void()> on_quick_link;  // runs inside QuickLinkToProfileLink

  // Always reports no change, so callers that act only on a change never do; a null document is
  // logged under its own tag so tests can tell the two cases apart.
  bool update_page_state(nsISupports* doc) override {
    calls.push_back(doc ? "recognize" : "recognize(null)");
    return false;
  }
  bool feedback_decision(nsISupports*, qvext::feedback_mode& mode) override {
    mode = decided_mode;
    return show_feedback;
  }
  std::u16string web_domain_name(nsISupports*) override { return u"bank.test"; }
  qvext::page_facts_t page_facts(nsISupports*) override { return {}; }
  std::optional<manifests::manifest> recognized_manifest(nsISupports*) override { return std::nullopt; }
  void erase(std::uint32_t id) override { erased.push_back(id); }
  bool page_is_trained(nsISupports*) override { return false; }
  bool screen_is_password_change(nsISupports*) override { return false; }
  bool page_is_good_for_logon(nsISupports*) override { return false; }
  qvext::manifest_icon_options_t page_manifest_options(nsISupports*) override { return {}; }
  // The tag is pushed before the hook runs, so whatever the hook records lands after
  // "to_profile_link"; the output string is left untouched.
  void to_profile_link(const nsAString&, nsAString&) override {
    calls.push_back("to_profile_link");
    if (on_quick_link) on_quick_link();
  }
  void on_profile_link(nsISupports*, const nsAString&, nsAString&, PRInt32*) override {
    calls.push_back("on_profile_link");
  }
  void fill_in_at_activation(nsISupports*, nsISupports*) override { calls.push_back("quicklink_fillin"); }
  // This create only logs its tag and drops the windows and the command, unlike the
  // handler-context create below.
  void create(std::uintptr_t, std::uintptr_t, qvext::icon_command_fn) override { calls.push_back("feedback create"); }
  void on_browser_message(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
  void on_finger_activity(std::uintptr_t, std::intptr_t) override {}
  void hide() override { calls.push_back("hide"); }
  void show(const std::u16string&, qvext::feedback_mode mode) override {
    calls.push_back("show " + std::to_string(int(mode)));
  }
  bool alive() override { return window_alive; }
  // Replaces created_for rather than appending, so it holds only the last pair, top-level window
  // first; it always succeeds.
  bool create(const qvext::handler_context_t& context) override {
    created_for = {context.top_level_window(), context.agent_window()};
    window_alive = true;
    return true;
  }
  void destroy() override {
    calls.push_back("destroy");
    window_alive = false;
  }
  bool document_has_controls(nsISupports*) override { return has_controls; }
};

// The collaborator set for CExtensionImpl, every member the one recorder.
inline qvext::extension_services_t services_of(const std::shared_ptr<recording_services_t>& r) {
  // All six slots share ownership of the same recorder, so calls made through any of them land in
  // one log.
  qvext::extension_services_t s;
  s.recognition = r;
  s.page_states = r;
  s.quick_links = r;
  s.feedback = r;
  s.message_window = r;
  s.controls = r;
  return s;
}

}  // namespace qvtest
