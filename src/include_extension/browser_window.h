// One browser window's objects, built once, in order, by their constructors: the window's
// documents, the page states recognition keeps and the recognizer, the sender towards the Agent,
// the requests the component starts, the handlers of the Agent's requests by job (fill-in,
// training and profiles, preferences, the page's feedback, the Agent's presence) and the table
// that routes to them, the protocol that owns the message window, and the quick links. Each part
// takes references to the parts before it; nothing is patched in afterwards.
//
// What differs between the browser and a test is only what crosses a real seam: the channel to
// the Agent, the window system, the settings and the installation's flags, the manifests and the
// user's lists and dialogs, the feedback icon, the quick-link records, the clock (and the page,
// which the browser hands in). The browser's entry object (CExtensionImpl) owns one of these and
// adds what only Win32 knows: finding the browser's and the Agent's windows.
//
// Everything runs on the browser's user-interface thread.
#pragma once

#include <cstdint>
#include <memory>

#include "agent/channel/agent_channel.h"
#include "agent/protocol/callbacks.h"
#include "agent/protocol/ffcomm.h"
#include "agent/protocol/sender.h"
#include "agent/protocol/window_system.h"
#include "agent/settings/product_flags.h"
#include "agent/settings/settings.h"
#include "include_extension/documents/document_tracker.h"
#include "include_extension/handlers/agent_presence.h"
#include "include_extension/handlers/agent_requests.h"
#include "include_extension/handlers/fillin_handlers.h"
#include "include_extension/handlers/handler_environment.h"
#include "include_extension/handlers/page_feedback.h"
#include "include_extension/handlers/page_queries.h"
#include "include_extension/handlers/preference_handlers.h"
#include "include_extension/handlers/training_handlers.h"
#include "include_extension/quicklinks/issued_links.h"
#include "include_extension/quicklinks/quick_links.h"
#include "include_extension/recognition/page_state_cache.h"
#include "include_extension/recognition/recognizer.h"
#include "platform/window_handle.h"
#include "vocabulary/feedback_display.h"
#include "xpcom/nsISupports.h"

namespace qvext {

using platform::window_handle_t;

// What crosses a real seam. Every pointer is set; the process-wide parts (settings, flags,
// the don't-prompt list, the issued profile links) are shared by every window of the process.
struct window_seams_t {
  std::shared_ptr<agent_channel::channel_t> channel;
  std::shared_ptr<ffagent_window::window_system_t> windows;
  std::shared_ptr<agent_settings::settings_t> settings;
  std::shared_ptr<const agent_settings::product_flags_t> flags;
  recognition::recognizer_sources_t recognition;  // manifests, don't-prompt list, settings, form choice
  std::shared_ptr<handlers::handler_environment_t> environment;
  std::shared_ptr<vocabulary::feedback_display_t> display;
  quicklinks::record_source_fn quick_link_records;
  std::shared_ptr<quicklinks::issued_links_t> issued_links;
  documents::tick_source_t ticks = nullptr;  // null: the system's tick count
};

class browser_window_t {
 public:
  // `owner`, when given, is the component object these belong to: every call into the message
  // window holds it for its length, since a page's script may drop the browser's last reference
  // meanwhile.
  explicit browser_window_t(window_seams_t seams, nsISupports* owner = nullptr);
  browser_window_t(const browser_window_t&) = delete;
  browser_window_t& operator=(const browser_window_t&) = delete;

  // The message window towards the Agent: made for the browser's top-level window (a failure is
  // traced by the protocol), alive, destroyed with the icon.
  bool start(window_handle_t top_level_window, window_handle_t agent_window);
  bool message_window_alive() { return protocol_.window_alive(); }
  void stop();

  // The browser's events, once the entry checks have passed. Activation returns the verdict of
  // the page's recognition (has_state false when the document did not become active or nothing
  // was stored).
  void unload(nsISupports* document);
  recognition::page_verdict_t activate(nsISupports* browser, nsISupports* document);
  void deactivate();

  documents::document_tracker_t& documents() noexcept { return documents_; }
  const documents::document_tracker_t& documents() const noexcept { return documents_; }
  handlers::agent_presence_t& presence() noexcept { return presence_; }
  quicklinks::quick_links_service_t& quick_links() noexcept { return quick_links_; }
  recognition::page_recognizer_t& recognition() noexcept { return recognition_; }
  recognition::CPageStateCache& page_states() noexcept { return *states_; }
  ffagent_window::ffcomm_t& protocol() noexcept { return protocol_; }
  handlers::page_queries_t& page_queries() noexcept { return pages_; }

 private:
  window_seams_t seams_;
  documents::document_tracker_t documents_;
  handlers::agent_presence_t presence_;
  std::shared_ptr<recognition::CPageStateCache> states_;
  recognition::page_recognizer_t recognition_;
  ffagent_window::agent_sender_t sender_;
  handlers::agent_requests_t requests_;
  handlers::page_queries_t pages_;
  handlers::page_feedback_t feedback_;
  handlers::training_handlers_t training_;
  handlers::fillin_handlers_t fillin_;
  handlers::preference_handlers_t preferences_;
  ffactions::qvagent_callbacks table_;
  ffagent_window::ffcomm_t protocol_;
  quicklinks::quick_links_service_t quick_links_;
};

}  // namespace qvext
