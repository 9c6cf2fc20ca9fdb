#include "include_extension/handlers/preference_handlers.h"

#include <cstdio>

#include "agent/settings/setting_names.h"
#include "agent/storage/message_codec.h"
#include "agent/storage/message_records.h"
#include "include_extension/documents/DocumentAddress.h"
#include "include_extension/dom/status_check.h"
#include "tracecore/trace.h"
#include "xpcom/dom/nsIDOMDocument.h"

QV_TRACE_SOURCE("include_extension/ExtensionImpl.cpp");

namespace qvext::handlers {

namespace {

// The help topics: the general one, and the one for a trained page in personal mode.
constexpr std::uint32_t kHelpGeneral = 1;
constexpr std::uint32_t kHelpTrainedPersonal = 8;

}  // namespace

std::u16string preference_handlers_t::active_page_address() {
  nsCOMPtr<nsIDOMDocument> document = documents_.getActiveDocument();
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return {};
  }
  std::u16string address = documents::document_address(document);
  if (address.empty()) QV_TRACE_ERROR("documenturl is empty", NS_ERROR_FAILURE);
  return address;
}

void preference_handlers_t::on_start_logon_manager() {
  QV_SCOPE("QVIntrn::onstartFLM");
  nsCOMPtr<nsIDOMDocument> document = documents_.getActiveDocument();
  const recognition::page_facts_t facts = recognition_.page_facts(document);
  if (!facts.has_state) QV_TRACE_ERROR("null page state", NS_ERROR_FAILURE);
  char window[24];
  std::snprintf(window, sizeof window, "%d", ffactions::window_to_int(sender_.target()));
  (void)sender_.send_text(window, sender_.messages().spawn_flm, facts.first_recognized);
  QV_TRACE("done");
}

void preference_handlers_t::on_dont_prompt_train_global() {
  QV_SCOPE("QVIntrn::ondontprompttrainG");
  (void)settings_.set_text(agent_settings::names::kShowTrainingPrompt, u"-1");
  display_.hide();
  QV_TRACE("done");
}

void preference_handlers_t::on_dont_prompt_train_local() {
  QV_SCOPE("QVIntrn::ondontprompttrainL");
  const std::u16string address = active_page_address();
  if (address.empty()) return;
  environment_.never_prompt_at(address);
  display_.hide();
  QV_TRACE("done");
}

void preference_handlers_t::on_show_icon_settings() {
  QV_SCOPE("QVIntrn::onshowiconsettings");
  const std::u16string address = active_page_address();
  if (address.empty()) return;
  // 0, a word or a failed read all count as prompting on.
  const int initial = settings_.query_flag(agent_settings::names::kShowTrainingPrompt, true) ? 0 : 2;
  // The dialog belongs to the window the user works in on the browser's thread, which need not
  // be this browser window (another window, or a prompt it has open); with none active, to this
  // browser window.
  const window_handle_t active = environment_.active_window();
  const window_handle_t owner = active ? active : sender_.target();
  switch (environment_.icon_settings(owner, initial)) {
    case 1:
      environment_.never_prompt_at(address);
      display_.hide();
      break;
    case 2:
      (void)settings_.set_text(agent_settings::names::kShowTrainingPrompt, u"-1");
      display_.hide();
      break;
    default:
      break;
  }
  QV_TRACE("done");
}

void preference_handlers_t::on_help() {
  QV_SCOPE("QVIntrn::onhelp");
  if (sender_.agent_window_live()) {
    const std::uint32_t topic = flags_.personal_mode && pages_.thepage_is_trained() ? kHelpTrainedPersonal : kHelpGeneral;
    (void)sender_.relay_to_agent(sender_.messages().spawn_help, std::uint32_t(sender_.target()), topic);
  }
  QV_TRACE("done");
}

void preference_handlers_t::on_dashboard() {
  (void)sender_.relay_to_agent(sender_.messages().spawn_dashboard, std::uint32_t(sender_.target()), 0);
}

}  // namespace qvext::handlers
