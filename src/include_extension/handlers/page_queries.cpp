/*
 * Answers the page questions by fetching the active document and asking the page state cache about
 * it. Each answer is traced under the scope named for its question. No state is kept between
 * calls, and the document passed to the cache may be null when none is active.
 */
#include "include_extension/handlers/page_queries.h"

#include "include_extension/dom/status_check.h"
#include "tracecore/trace.h"
#include "xpcom/dom/nsIDOMDocument.h"
#include "xpcom/nsCOMPtr.h"

QV_TRACE_SOURCE("include_extension/ExtensionImpl.cpp");

namespace qvext::handlers {

bool page_queries_t::thepage_is_trained() {
  QV_SCOPE("CExtensionImpl :: thepage_is_trained");
  nsCOMPtr<nsIDOMDocument> active = documents_.getActiveDocument();
  // The document is handed on as fetched, even when it is null.
  bool answer = states_.page_is_trained(active);
  QV_TRACE("fRet = %d", answer ? 1 : 0);
  return answer;
}

bool page_queries_t::thescreen_is_passwordchange() {
  QV_SCOPE("CExtensionImpl :: thescreen_is_passwordchange");
  nsCOMPtr<nsIDOMDocument> active = documents_.getActiveDocument();
  bool answer = states_.screen_is_password_change(active);
  QV_TRACE("fRet = %d", answer ? 1 : 0);
  return answer;
}

bool page_queries_t::thepage_is_goodforlogon() {
  QV_SCOPE("CExtensionImpl :: thepage_is_goodforlogon");
  nsCOMPtr<nsIDOMDocument> active = documents_.getActiveDocument();
  bool answer = states_.page_is_good_for_logon(active);
  QV_TRACE("fRet = %d", answer ? 1 : 0);
  return answer;
}

ffagent_window::manifest_options_t page_queries_t::thepage_manifestoptions() {
  QV_SCOPE("CExtensionImpl :: thepage_manifestoptions");
  nsCOMPtr<nsIDOMDocument> active = documents_.getActiveDocument();
  ffagent_window::manifest_options_t options = states_.page_manifest_options(active);
  // The trace reports 1 when either the icon key or the icon location is set, and the options are
  // returned unchanged.
  bool any = !options.icon_key.empty() || !options.icon_location.empty();
  QV_TRACE("fRet = %d", any ? 1 : 0);
  return options;
}

}  // namespace qvext::handlers
