/*
 * Builds and runs the objects of one browser window. The constructor wires them together: the
 * document tracker, a page-state cache that asks the tracker for document ids, recognition and the
 * sender. It then builds the request, page, feedback, training, fill-in and preference handlers, a
 * request table over them and the protocol that owns the message window. start and stop create and
 * destroy that window, and activate drives recognition, quick links and feedback for the newly
 * active page.
 */
#include "include_extension/browser_window.h"

#include <utility>

#include "include_extension/documents/DocumentAddress.h"
#include "include_extension/dom/status_check.h"
#include "include_extension/handlers/request_table.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"
#include "xpcom/dom/nsIDOMDocument.h"
#include "xpcom/nsCOMPtr.h"

QV_TRACE_SOURCE("include_extension/ExtensionImpl.cpp");

namespace qvext {
namespace {

// A hold on the component for the length of one call into the message window.
std::function<std::shared_ptr<void>()> owner_hold(nsISupports* owner) {
  // No owner gives an empty function, so the protocol gets no hold.
  if (!owner) return nullptr;
  // Each call takes one reference; the shared pointer's deleter gives it back, so the hold ends
  // when the last copy is dropped.
  return [owner]() -> std::shared_ptr<void> {
    owner->AddRef();
    return std::shared_ptr<nsISupports>(owner, [](nsISupports* o) { o->Release(); });
  };
}

}  // namespace

// Every initializer after the first reads seams_, because the parameter is moved-from once seams_
// is built.
browser_window_t::browser_window_t(window_seams_t seams, nsISupports* owner)
    : seams_(std::move(seams)),
      documents_(seams_.ticks),
      states_(std::make_shared<recognition::CPageStateCache>(
          [this](nsISupports* document, bool report_missing) { return documents_.document_id(document, report_missing); })),
      recognition_(states_, seams_.recognition),
      sender_(*seams_.channel, *seams_.windows),
      requests_(documents_, sender_),
      pages_(documents_, *states_),
      feedback_(documents_, recognition_, sender_, *seams_.display),
      training_(documents_, recognition_, requests_, *seams_.environment, sender_),
      fillin_(documents_, recognition_, requests_, sender_, *seams_.environment, pages_, training_),
      preferences_(documents_, recognition_, sender_, *seams_.environment, *seams_.settings, *seams_.flags,
                   *seams_.display, pages_),
      table_(handlers::request_table({fillin_, training_, preferences_, feedback_, presence_, *seams_.display})),
      protocol_({*seams_.channel, *seams_.windows, sender_, *seams_.display, table_, pages_, *seams_.flags,
                 owner_hold(owner)}),
      quick_links_(seams_.quick_link_records, documents_, seams_.issued_links) {}

bool browser_window_t::start(window_handle_t top_level_window, window_handle_t agent_window) {
  // A window from an earlier start goes first.
  stop();
  return protocol_.create_window(top_level_window, agent_window);
}

void browser_window_t::stop() {
  // A message window is destroyed only when one exists, so stop can be called repeatedly and
  // before any start.
  if (protocol_.message_window() != 0) protocol_.destroy_window();
}

void browser_window_t::unload(nsISupports* document) {
  std::uint32_t id = documents_.unload(document);
  // Id 0 means the tracker did not know the document, so there is no page state to erase.
  if (id != 0) states_->erase(id);
}

recognition::page_verdict_t browser_window_t::activate(nsISupports* browser, nsISupports* document) {
  // The display is hidden and the active document dropped before any check, so even an early
  // return leaves the display hidden and no active document.
  seams_.display->hide();
  documents_.drop_active_document();
  if (!browser) {
    QV_TRACE_ERROR("null webbrowser", NS_ERROR_INVALID_POINTER);
    return {};
  }
  if (!document) {
    QV_TRACE(QV_LEVEL(04) "null entry[startup] document.");
    return {};
  }
  documents::trace_document(QV_LEVEL(02) "Active document ", document);
  // A document the tracker refuses ends activation with an empty verdict, before any announcement
  // retry or recognition.
  if (!documents_.activate(document)) return {};
  // An announcement that did not go through (the channel was held) is made now.
  protocol_.retry_announcement();

  // The page is recognized anew (recognition drops the old result first).
  nsCOMPtr<nsIDOMDocument> active = documents_.getActiveDocument();
  // The same verdict feeds feedback below, after quick links have had their turn on the page.
  const recognition::page_verdict_t verdict = recognition_.update_page_state(active);

  quick_links_.fill_in_at_activation(active, recognition_, requests_);

  feedback_.update(active, verdict);
  QV_TRACE("done");
  return verdict;
}

void browser_window_t::deactivate() {
  seams_.display->hide();
  documents_.drop_active_document();
}

}  // namespace qvext
