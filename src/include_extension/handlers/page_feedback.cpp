/*
 * Shows or hides the feedback icon for the active document from a recognition verdict;
 * on_cache_updated runs recognition again and feeds its verdict to update.
 */
#include "include_extension/handlers/page_feedback.h"

#include "include_extension/dom/status_check.h"
#include "tracecore/trace.h"
#include "xpcom/dom/nsIDOMDocument.h"
#include "xpcom/nsCOMPtr.h"

QV_TRACE_SOURCE("include_extension/ExtensionImpl.cpp");

namespace qvext::handlers {

void page_feedback_t::update(nsISupports* active_document, const recognition::page_verdict_t& verdict) {
  vocabulary::feedback_mode mode = vocabulary::feedback_mode::trained;
  // mode starts as trained and feedback_decision may change it; it is read only when the decision
  // is to show the icon.
  if (recognition_.feedback_decision(active_document, verdict, mode)) {
    const std::u16string domain = recognition_.web_domain_name(active_document);
    // Without a message window there is no Agent to ask.
    (void)sender_.refresh_has_fingers();
    display_.show(domain, mode, verdict.icon_options);
  } else {
    display_.hide();
  }
}

void page_feedback_t::on_cache_updated() {
  QV_SCOPE("QVIntrn::oncacheupdated");
  nsCOMPtr<nsIDOMDocument> document = documents_.getActiveDocument();
  if (!document) return;
  update(document, recognition_.update_page_state(document));
  QV_TRACE("done");
}

}  // namespace qvext::handlers
