// The collaborators that the browser flows of CExtensionImpl call into: recognition and the
// feedback decision, the page state cache, quick links, the feedback display, the message
// window towards the Agent, and the detection of form controls (controls/control_detection.h).
// Each is a narrow interface with a default that does nothing and answers "nothing found", so
// that a component (or a test) given only some of them still runs every flow.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/channel/agent_channel.h"
#include "agent/settings/product_flags.h"
#include "agent/settings/settings.h"
#include "include_extension/controls/control_detection.h"
#include "include_extension/handler_context.h"
#include "include_extension/training/manifest_creation.h"
#include "manifest/model.h"
#include "vocabulary/window_vocabulary.h"
#include "xpcom/nsISupports.h"
#include "xpcom/nsStringAPI.h"
#include "xpcom/nscore.h"

namespace qvext {

using vocabulary::feedback_mode;

// What the Agent's requests read of a document's page state.
struct page_facts_t {
  bool has_state = false;        // recognition stored a page state for the document
  bool trained = false;          // at least one form was recognized
  bool password_change = false;  // nothing recognized, but a password-change screen of the site
  std::vector<std::string> loaded_filenames;  // `filename` of every manifest loaded for the page's own
                                              // site (recognition/page_state_cache.h), in load order
  std::string first_recognized;               // full name of the first recognized manifest
};

// Page recognition of the active document and what follows from it.
class recognition_t {
 public:
  virtual ~recognition_t() = default;
  // Recognizes the active document anew into the page state cache; true when a form was
  // recognized.
  virtual bool update_page_state(nsISupports* active_document) = 0;
  // Whether the feedback display should show for the active document, and in which mode.
  virtual bool feedback_decision(nsISupports* active_document, feedback_mode& mode) = 0;
  // The web domain name of the active document's address, shown by the feedback display.
  virtual std::u16string web_domain_name(nsISupports* active_document) = 0;
  // What the document's cached page state holds (nothing traced).
  virtual page_facts_t page_facts(nsISupports* active_document) = 0;
  // The manifest to fill for the document's cached page state: none when nothing is
  // recognized or the user declined to choose among several; its `currentform` is the form to
  // fill and every field's `accid` is its `fieldid`.
  virtual std::optional<manifests::manifest> recognized_manifest(nsISupports* active_document) = 0;
};

using vocabulary::manifest_icon_options_t;

// The recognition results per document ID, and the questions the Agent link and the feedback
// display ask about the active page.
class page_state_cache_t {
 public:
  virtual ~page_state_cache_t() = default;
  virtual void erase(std::uint32_t doc_id) = 0;
  // At least one form of the page was recognized.
  virtual bool page_is_trained(nsISupports* active_document) = 0;
  // Nothing recognized, but the page looks like a password-change screen of a known site.
  virtual bool screen_is_password_change(nsISupports* active_document) = 0;
  // The page holds a password control.
  virtual bool page_is_good_for_logon(nsISupports* active_document) = 0;
  virtual manifest_icon_options_t page_manifest_options(nsISupports* active_document) = 0;
};

// Quick links and profile links.
class quick_links_t {
 public:
  virtual ~quick_links_t() = default;
  // Writes the site address for a quick-link address to uri_out.
  virtual void to_profile_link(const nsAString& uri_in, nsAString& uri_out) = 0;
  // Strips a profile link from uri_in into uri_out and sets found; remembers the profile on
  // the document.
  virtual void on_profile_link(nsISupports* document, const nsAString& uri_in, nsAString& uri_out,
                               PRInt32* found) = 0;
  // Sends the fill-in that a profile link left pending on the newly active document.
  virtual void fill_in_at_activation(nsISupports* active_document, nsISupports* browser) = 0;
};

// Runs an icon-menu command (the icon's menu items and its double click, 29001 to 29012): the
// icon calls it directly, on the thread that runs the handlers.
using icon_command_fn = std::function<void(std::int32_t command)>;

// The feedback icon attached to the browser window.
class feedback_display_t {
 public:
  virtual ~feedback_display_t() = default;
  // Creates the icon for the browser's top-level window; its menu asks `message_window` (the
  // component's own) for the page's state, and its commands and its double click go to
  // `run_command` until destroy. Throws a std::runtime_error when the feedback image cannot be
  // loaded, which fails the message window's creation.
  virtual void create(std::uintptr_t top_level_window, std::uintptr_t message_window, icon_command_fn run_command) = 0;
  // Hides and destroys the icon window; nothing happens when there is none.
  virtual void destroy() = 0;
  // A message of the browser window (WM_ACTIVATE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGED) that the
  // Agent's hook forwarded.
  virtual void on_browser_message(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) = 0;
  // The Agent's report of the fingerprint sensor ("fingeractivity").
  virtual void on_finger_activity(std::uintptr_t wparam, std::intptr_t lparam) = 0;
  // Marks the icon as not wanted for the current page and hides it.
  virtual void hide() = 0;
  // Shows the icon for a page with the display text and the mode of the feedback decision.
  virtual void show(const std::u16string& domain, feedback_mode mode) = 0;
};

// The hidden message window through which the Agent reaches the component. Window handles
// travel as integers.
class message_window_t {
 public:
  virtual ~message_window_t() = default;
  // Whether the message window exists and is a live window.
  virtual bool alive() = 0;
  // Creates it for the context's browser top-level window, towards its Agent window; the
  // Agent's requests then run handlers on that context, which must outlive the window.
  virtual bool create(const handler_context_t& context) = 0;
  // Destroys it and what hangs on it (the feedback display).
  virtual void destroy() = 0;
  // Announces the browser window to the Agent again when the last announcement did not go
  // through (the channel was held or its payload taken); called at each activation.
  virtual void retry_announcement() {}
};

struct screen_rect_t {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What the Agent's requests reach outside the page: the user's lists and dialogs, and the
// screen. Window handles travel as integers.
class handler_environment_t {
 public:
  virtual ~handler_environment_t() = default;
  // Adds the address to the don't-prompt list (saved through the Agent, which owns the file).
  virtual void never_prompt_at(std::u16string_view address) = 0;
  // Runs the icon settings dialog owned by the window, opened with `initial`; the user's choice
  // (0 nothing, 1 never prompt on this page, 2 never prompt at all).
  virtual int icon_settings(std::uintptr_t owner, int initial) = 0;
  // The client area of the window a field is highlighted over (inside an open prompt, else the
  // content window of the browser's top-level window), in screen coordinates; false when there
  // is no live window.
  virtual bool highlight_area(std::uintptr_t top_level_window, screen_rect_t& area) = 0;
  // What a manifest trained on the page takes from the browser window and the process (caption,
  // window class, executable, command line) and the generators of its GUIDs and times.
  virtual training::creation_inputs_t creation_inputs(std::uintptr_t top_level_window) = 0;
};

// The set handed to CExtensionImpl; any member left null gets the do-nothing default.
struct extension_services_t {
  std::shared_ptr<recognition_t> recognition;
  std::shared_ptr<page_state_cache_t> page_states;
  std::shared_ptr<quick_links_t> quick_links;
  std::shared_ptr<feedback_display_t> feedback;
  std::shared_ptr<message_window_t> message_window;
  std::shared_ptr<controls::control_detection_t> controls;
  // The transfers to and from the Agent; the default finds no Agent and sends nothing.
  std::shared_ptr<agent_channel::channel_t> channel;
  // The installation flags (icon menu, help); the default has every flag false.
  std::function<agent_settings::product_flags_t()> product_flags;
  // The product settings ("show_training_prompt"); the default holds none.
  std::shared_ptr<agent_settings::settings_t> settings;
  // The default lists nothing, shows no dialog (choice 0) and finds no window.
  std::shared_ptr<handler_environment_t> environment;

  // Fills every null member with its default.
  void fill_defaults();
};

}  // namespace qvext
