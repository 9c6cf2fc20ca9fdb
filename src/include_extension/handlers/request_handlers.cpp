#include "include_extension/handlers/request_handlers.h"

#include "include_extension/dom/status_check.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"
#include "xpcom/nscore.h"

QV_TRACE_SOURCE("include_extension/ExtensionImpl.cpp");

namespace qvext::handlers {
namespace {

// A slot whose work arrives with the subsystem that does it: it is reached and traced.
void reached(const char* scope) {
  QV_SCOPE(scope);
  QV_TRACE("done");
}

}  // namespace

request_handlers_t::request_handlers_t(const handler_context_t& context, const extension_services_t& services,
                                       links_t links)
    : ffcomm_t(std::move(links)), context_(context), services_(services) {}

request_handlers_t::~request_handlers_t() {
  // While this object is still whole: the window's last messages reach its procedure.
  if (message_window() != 0) destroy_window();
}

void request_handlers_t::on_fillin(ffactions::fillin_request_t& request) {
  QV_SCOPE("QVIntrn::onfillin");
  if (!context_.documents().has_active_document()) {
    reply_fillin(request, ffactions::fillin_request_t::reply_not_sent);
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  // No fill-in request can go out from here yet; the requester still gets its answer.
  reply_fillin(request, ffactions::fillin_request_t::reply_not_sent);
  QV_TRACE("done");
}

void request_handlers_t::on_request_aborted(const ffactions::aborted_notice_t& notice) {
  QV_SCOPE("QVIntrn::onrequestaborted");
  QV_TRACE("v_.requestID = %08x", unsigned(notice.request_id));
  context_.documents().erase_operation(notice.request_id);
  QV_TRACE("done");
}

void request_handlers_t::on_agent_version(const ffactions::version_notice_t& notice) {
  // Compared as signed numbers: a negative version is below any valid one.
  if (notice.version < kLowestAgentVersion) {
    context_.set_agent_present(false);
    QV_TRACE(QV_LEVEL(04) "Invalid version. current version = %x, agent version = %x", unsigned(kLowestAgentVersion),
             unsigned(notice.version));
  } else {
    context_.set_agent_present(true);
    QV_TRACE(QV_LEVEL(09) "QVIntrn::onqvagentversion version is OK");
  }
}

void request_handlers_t::on_highlight(const ffactions::highlight_notice_t&) { reached("QVIntrn::onhighlight"); }

void request_handlers_t::on_send_data(ffactions::data_notice_t&) { reached("QVIntrn::onsenddata"); }

void request_handlers_t::on_check_logon(ffactions::check_request_t& request) {
  QV_SCOPE("QVIntrn::onchecklogon");
  if (!context_.documents().has_active_document()) {
    reply_checklogon(request, ffactions::check_request_t::reply_no_document);
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  bool trained = thepage_is_trained();
  bool logon = thepage_is_goodforlogon();
  reply_checklogon(request, trained ? ffactions::check_request_t::reply_trained
                                    : ffactions::check_request_t::reply_not_trained);
  QV_TRACE("done: isalreadytrained = %d, islogon = %d", trained ? 1 : 0, logon ? 1 : 0);
}

void request_handlers_t::on_start_training() { reached("QVIntrn::onstarttraining"); }
void request_handlers_t::on_cache_updated() { reached("QVIntrn::oncacheupdated"); }
void request_handlers_t::on_no_action() {}
void request_handlers_t::on_add_profile() { reached("QVIntrn::onaddprofile"); }
void request_handlers_t::on_edit_profile() { reached("QVIntrn::oneditprofile"); }
void request_handlers_t::on_start_logon_manager() { reached("QVIntrn::onstartFLM"); }
void request_handlers_t::on_dont_prompt_train_global() { reached("QVIntrn::ondontprompttrainG"); }
void request_handlers_t::on_dont_prompt_train_local() { reached("QVIntrn::ondontprompttrainL"); }
void request_handlers_t::on_show_icon_settings() { reached("QVIntrn::onshowiconsettings"); }
void request_handlers_t::on_request_fillin() { reached("QVIntrn::onrequestfillin"); }
void request_handlers_t::on_train_with_password() { reached("QVIntrn::startTraining"); }
void request_handlers_t::on_help() { reached("QVIntrn::onhelp"); }

// --- Page queries -----------------------------------------------------------------------------

bool request_handlers_t::thepage_is_trained() {
  QV_SCOPE("CExtensionImpl :: thepage_is_trained");
  nsCOMPtr<nsIDOMDocument> active = context_.documents().getActiveDocument();
  bool answer = services_.page_states->page_is_trained(active);
  QV_TRACE("fRet = %d", answer ? 1 : 0);
  return answer;
}

bool request_handlers_t::thescreen_is_passwordchange() {
  QV_SCOPE("CExtensionImpl :: thescreen_is_passwordchange");
  nsCOMPtr<nsIDOMDocument> active = context_.documents().getActiveDocument();
  bool answer = services_.page_states->screen_is_password_change(active);
  QV_TRACE("fRet = %d", answer ? 1 : 0);
  return answer;
}

bool request_handlers_t::thepage_is_goodforlogon() {
  QV_SCOPE("CExtensionImpl :: thepage_is_goodforlogon");
  nsCOMPtr<nsIDOMDocument> active = context_.documents().getActiveDocument();
  bool answer = services_.page_states->page_is_good_for_logon(active);
  QV_TRACE("fRet = %d", answer ? 1 : 0);
  return answer;
}

ffagent_window::manifest_options_t request_handlers_t::thepage_manifestoptions() {
  QV_SCOPE("CExtensionImpl :: thepage_manifestoptions");
  nsCOMPtr<nsIDOMDocument> active = context_.documents().getActiveDocument();
  manifest_icon_options_t options = services_.page_states->page_manifest_options(active);
  bool any = !options.icon_key.empty() || !options.icon_location.empty();
  QV_TRACE("fRet = %d", any ? 1 : 0);
  return {std::move(options.icon_key), std::move(options.icon_location)};
}

}  // namespace qvext::handlers
