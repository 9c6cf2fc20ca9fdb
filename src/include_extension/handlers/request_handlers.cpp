/*
 * Carries out the Agent protocol's handler slots and page queries for one browser window. Most
 * slots start from the active document in context_.documents() and ask the services_ recognition,
 * page-state, settings, environment and feedback objects about it. Requests to the Agent go
 * through start_request, which records an operation for the document and sends the encoded block
 * under that operation's request ID. Later notices (highlight, send data, abort) find that record
 * again by request ID and document, and the send-data and abort paths erase it. A fill-in request
 * flows on_fillin → request_fillin_for_page → start_fillin → start_request, falling back to
 * training when the page is not trained.
 */
#include "include_extension/handlers/request_handlers.h"

#include <algorithm>
#include <cstdio>

#include "agent/settings/setting_names.h"
#include "agent/storage/message_codec.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/controls/FillIn.h"
#include "include_extension/documents/DocumentAddress.h"
#include "include_extension/dom/DOMNSElement.h"
#include "include_extension/dom/Utils.h"
#include "include_extension/dom/status_check.h"
#include "manifest/reader.h"
#include "platform/utf.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"
#include "xpcom/nscore.h"

// training.cpp declares the same trace source name, so both files that implement this class trace
// under one name.
QV_TRACE_SOURCE("include_extension/ExtensionImpl.cpp");

namespace qvext::handlers {

using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;

namespace {

// The profile operations the component asks for.
constexpr std::int32_t kProfileOperationTrain = 1;
// Profile operations go out as request.operation: train_or_modify sends the train value (1),
// on_edit_profile sends the edit value (3).
constexpr std::int32_t kProfileOperationEdit = 3;
// The help topics: the general one, and the one for a trained page in personal mode.
constexpr std::uint32_t kHelpGeneral = 1;
// on_help picks the trained-personal topic only when personal mode is on and the active page is
// trained; otherwise it picks the general topic.
constexpr std::uint32_t kHelpTrainedPersonal = 8;

// The Agent's profile items as the fill-in takes them; the values move, so that each
// credential lives in one wiping holder only.
controls::fill_profile_t fill_profile_from(ffactions::fillin_data_t& data) {
  // Name and index are copied; each value is moved out of the notice's item, so after this call
  // the notice no longer holds the credential.
  controls::fill_profile_t profile;
  // The submit flag passes through unchanged.
  profile.submit = data.submit_profile;
  // Reserving one slot per item keeps push_back from reallocating and leaving copies of moved
  // values behind in freed storage.
  profile.items.reserve(data.items.size());
  for (ffactions::profile_item_t& item : data.items) {
    controls::fill_item_t out;
    out.name = item.dbname;
    out.index = item.memid;
    out.value = std::move(item.value);
    profile.items.push_back(std::move(out));
  }
  return profile;
}

}  // namespace

// The links go to the ffcomm_t base, and the context and services are copied. lifetime_ is
// declared first, so it is built before the other members and destroyed after them.
request_handlers_t::request_handlers_t(const handler_context_t& context, const extension_services_t& services,
                                       links_t links)
    : ffcomm_t(std::move(links)), context_(context), services_(services) {}

// Each call adds one reference to the owner, and the deleter releases it when the last copy of the
// returned pointer goes away. After forget_owner there is no owner, and the result is null.
std::shared_ptr<void> request_handlers_t::hold_owner() {
  nsISupports* owner = context_.owner();
  if (!owner) return nullptr;
  owner->AddRef();
  return std::shared_ptr<nsISupports>(owner, [](nsISupports* o) { o->Release(); });
}

request_handlers_t::~request_handlers_t() {
  // While this object is still whole: the window's last messages reach its procedure.
  if (message_window() != 0) destroy_window();
}

// --- The fill-in request for the page -------------------------------------------------------

request_handlers_t::page_fillin request_handlers_t::request_fillin_for_page(nsIDOMDocument* document,
                                                                            std::int32_t profile_index) {
  // The page state is refreshed before the manifest is asked for, so recognition works on the page
  // as it is now.
  services_.recognition->update_page_state(document);
  // The page state is read once on the way that sends; only when no manifest comes back is it
  // asked why (nothing recognized, or the user declined to choose).
  std::optional<manifests::manifest> manifest = services_.recognition->recognized_manifest(document);
  if (!manifest) {
    // With no manifest, a trained page means the user declined to choose one (cancelled). An
    // untrained page means nothing was recognized (not_trained), and on_fillin then falls back to
    // training.
    return services_.recognition->page_facts(document).trained ? page_fillin::cancelled : page_fillin::not_trained;
  }
  // not_sent covers every case where start_request did not send, including a document that already
  // has an operation under way.
  return start_fillin(document, *manifest, profile_index) ? page_fillin::sent : page_fillin::not_sent;
}

// Callers treat an empty result as "no page" and stop without acting.
std::u16string request_handlers_t::active_page_address() {
  nsCOMPtr<nsIDOMDocument> document = context_.documents().getActiveDocument();
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return {};
  }
  std::u16string address = documents::document_address(document);
  if (address.empty()) QV_TRACE_ERROR("documenturl is empty", NS_ERROR_FAILURE);
  return address;
}

// The target and active windows are both the top-level window. The manifest's full name goes from
// UTF-8 to UTF-16. The profile index and request ID are left to the callers and to start_request.
ffactions::agent_request_t request_handlers_t::request_for(const manifests::manifest& manifest) const {
  ffactions::agent_request_t request;
  request.target_window = context_.top_level_window();
  request.active_window = context_.top_level_window();
  request.manifest_name = platform::utf8_to_utf16(manifests::full_name(manifest));
  request.current_form = manifest.currentform;
  return request;
}

bool request_handlers_t::start_fillin(nsISupports* document, const manifests::manifest& manifest,
                                      std::int32_t profile_index) {
  ffactions::agent_request_t request = request_for(manifest);
  request.profile_index = profile_index;
  return start_request(document, documents::op_preparefillindata, manifest, request, ffactions::encode_fillin_request,
                       ffactions::block_fillin_request);
}

bool request_handlers_t::start_profile_operation(nsISupports* document, const manifests::manifest& manifest,
                                                 std::int32_t operation) {
  ffactions::agent_request_t request = request_for(manifest);
  request.operation = operation;
  // Profile operations name no profile, so the index is -1.
  request.profile_index = -1;
  return start_request(document, documents::op_modifyprof, manifest, request, ffactions::encode_profile_operation,
                       ffactions::block_profile_operation);
}

// --- Handler slots -----------------------------------------------------------------------------

void request_handlers_t::on_fillin(ffactions::fillin_request_t& request) {
  QV_SCOPE("QVIntrn::onfillin");
  nsCOMPtr<nsIDOMDocument> document = context_.documents().getActiveDocument();
  if (!document) {
    // The requester gets its single reply on every early exit; only the cancelled path below
    // leaves it unanswered.
    reply_fillin(request, ffactions::fillin_request_t::reply_not_sent);
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  documents::trace_document("Fill-in for ", document);
  if (documents::document_address(document).empty()) {
    reply_fillin(request, ffactions::fillin_request_t::reply_not_sent);
    QV_TRACE_ERROR("empty url", NS_ERROR_FAILURE);
    return;
  }
  // For example, a trained page whose manifest is recognized and sent gives reply_sent. A
  // recognized but untrained page falls through to training.
  switch (request_fillin_for_page(document, request.profile_index)) {
    case page_fillin::sent:
      reply_fillin(request, ffactions::fillin_request_t::reply_sent);
      QV_TRACE("done");
      return;
    case page_fillin::not_sent:
      reply_fillin(request, ffactions::fillin_request_t::reply_not_sent);
      return;
    case page_fillin::cancelled:
      // The user declined to choose a form: the requester is not answered.
      return;
    case page_fillin::not_trained:
      break;
  }
  QV_TRACE("This is not our page yet");
  // The fallback requires a password control. If the untrained page has one and the training
  // request goes out, the requester still hears reply_sent.
  const bool sent = start_training(true);
  reply_fillin(request, sent ? ffactions::fillin_request_t::reply_sent : ffactions::fillin_request_t::reply_not_sent);
}

void request_handlers_t::on_request_aborted(const ffactions::aborted_notice_t& notice) {
  QV_SCOPE("QVIntrn::onrequestaborted");
  QV_TRACE("v_.requestID = %08x", unsigned(notice.request_id));
  // After the record is erased, a later highlight or send-data notice with this ID finds no
  // operation and does nothing.
  context_.documents().erase_operation(notice.request_id);
  QV_TRACE("done");
}

void request_handlers_t::on_agent_version(const ffactions::version_notice_t& notice) {
  // Compared as signed numbers: a negative version is below any valid one.
  if (notice.version < kLowestAgentVersion) {
    // A notice with a version below kLowestAgentVersion marks the Agent as absent in the context.
    context_.set_agent_present(false);
    QV_TRACE(QV_LEVEL(04) "Invalid version. current version = %x, agent version = %x", unsigned(kLowestAgentVersion),
             unsigned(notice.version));
  } else {
    context_.set_agent_present(true);
    QV_TRACE(QV_LEVEL(09) "QVIntrn::onqvagentversion version is OK");
  }
}

void request_handlers_t::on_highlight(const ffactions::highlight_notice_t& notice) {
  QV_SCOPE("QVIntrn::onhighlight");
  nsCOMPtr<nsIDOMDocument> document = context_.documents().getActiveDocument();
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  // The operation is looked up by request ID and document; when nothing matches, the notice is
  // dropped.
  std::optional<documents::operation_record_t> record =
      context_.documents().lookup_operation(notice.request_id, document);
  if (!record) return;
  const manifests::form* form = nullptr;
  const manifests::field* field = nullptr;
  // The search takes the first field in any form whose accid matches. The break leaves only the
  // inner loop, so the check after it ends the outer loop too.
  for (const manifests::form& f : record->manifest.forms) {
    for (const manifests::field& candidate : f.fields) {
      if (candidate.accid == notice.acc_id) {
        form = &f;
        field = &candidate;
        break;
      }
    }
    if (field) break;
  }
  if (!field) return;
  controls::ffcontrols page(document);
  if (page.count() == 0) return;
  // The form's key table is optional; without one, field_rect gets a null pointer.
  std::optional<controls::key_table_t> keys = controls::form_key_table(*form);
  dom::dom_rect_t rect;
  // A failed lookup leaves an empty rectangle, which the next check rejects.
  if (NS_FAILED(page.field_rect(*field, keys ? &*keys : nullptr, rect))) rect = {};
  // Zero-width, zero-height and inverted rectangles are not highlighted.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  nsCOMPtr<nsIDOMWindow> window;
  // The document must have a window, both by status and by pointer, before anything is sent.
  if (NS_FAILED(dom::GetDocumentWindow(document, getter_AddRefs(window)))) {
    QV_TRACE_ERROR("cannot get doc window", NS_ERROR_FAILURE);
    return;
  }
  if (!window) {
    QV_TRACE_ERROR("null doc window ptr", NS_ERROR_INVALID_POINTER);
    return;
  }
  screen_rect_t content;
  // highlight_area fills `content` with the screen rectangle of the top-level window's content
  // area.
  if (!services_.environment->highlight_area(context_.top_level_window(), content)) {
    // Without a window to draw over there is no content rectangle, and nothing to send.
    (void)dom::check_status(NS_ERROR_INVALID_POINTER, "CDOMWindowUtils(cpdomw).getContentRect(rtContent)", __LINE__,
                            kTraceSource);
  } else {
    // The field's rectangle is in the content window's client coordinates.
    const std::int64_t left = std::int64_t(rect.left) + content.left;
    // The sums are done in 64 bits so that adding two coordinates cannot overflow. For example, a
    // field (10,20)-(110,40) in content at (100,200)-(900,700) becomes (110,220)-(210,240) on
    // screen.
    const std::int64_t top = std::int64_t(rect.top) + content.top;
    const std::int64_t right = std::int64_t(rect.right) + content.left;
    const std::int64_t bottom = std::int64_t(rect.bottom) + content.top;
    ffactions::highlight_rect_t answer;
    // Each edge is clipped to the content area before clamp_coordinate narrows it to the
    // coordinate type.
    answer.rect.left = dom::clamp_coordinate(std::max<std::int64_t>(left, content.left));
    answer.rect.top = dom::clamp_coordinate(std::max<std::int64_t>(top, content.top));
    answer.rect.right = dom::clamp_coordinate(std::min<std::int64_t>(right, content.right));
    answer.rect.bottom = dom::clamp_coordinate(std::min<std::int64_t>(bottom, content.bottom));
    answer.highlight_agent = notice.highlight_agent;
    // A field lying outside the content area clips to an empty or inverted rectangle and is not
    // sent. For example, a field left of 1000 gives a screen left of 1100, while its right edge
    // clips to 900.
    if (answer.rect.right > answer.rect.left && answer.rect.bottom > answer.rect.top) {
      CInMemStorage body;
      ffactions::encode(answer, body);
      (void)send_block(body, ffactions::block_highlight_rect);
    }
  }
  QV_TRACE("done");
}

void request_handlers_t::on_send_data(ffactions::data_notice_t& notice) {
  QV_SCOPE("QVIntrn::onsenddata");
  nsCOMPtr<nsIDOMDocument> document = context_.documents().getActiveDocument();
  if (!document) {
    // Without a document the operation can never complete, so its record is dropped here.
    context_.documents().erase_operation(notice.request_id);
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  QV_TRACE("pcurrentdocument = %p, v_.requestID = %x", static_cast<void*>(document.get()),
           unsigned(notice.request_id));
  std::optional<documents::operation_record_t> record =
      context_.documents().lookup_operation(notice.request_id, document);
  if (!record) return;
  QV_TRACE("currentoperation.is = %d", int(record->kind));
  // The profile is taken over from the notice, so that its values live only in one place.
  controls::fill_profile_t profile = fill_profile_from(notice.data);
  bool have_manifest = true;
  manifests::manifest manifest;
  // Change-password operations fill without a manifest.
  if (record->kind != documents::op_changepassword) {
    if (!notice.manifest_xml.empty()) {
      // A manifest sent with the notice replaces the recorded one and starts at form 0. If it
      // fails to parse, nothing is filled, but the operation is still erased below.
      have_manifest = manifests::loadM_properlyS("manifestasstring", platform::utf16_to_utf8(notice.manifest_xml),
                                                  manifest);
      if (have_manifest) manifest.currentform = 0;
    } else {
      // Otherwise the manifest copied into the record when the operation started is taken over.
      manifest = std::move(record->manifest);
    }
  }
  if (have_manifest) {
    controls::ffcontrols page(document);
    // A page with no controls gets no fill, and the results of the sends are ignored.
    if (page.count() > 0) {
      if (record->kind == documents::op_changepassword) {
        NSOK_IGNORED(controls::ffcontrols::send_change_password(page, profile));
      } else {
        NSOK_IGNORED(controls::ffcontrols::send(manifest, page, profile));
      }
    }
  }
  // Once a record has been found, the operation ends here whatever the fill did.
  context_.documents().erase_operation(notice.request_id);
}

void request_handlers_t::on_check_logon(ffactions::check_request_t& request) {
  QV_SCOPE("QVIntrn::onchecklogon");
  // Without an active document the requester gets reply_no_document instead of a trained answer.
  if (!context_.documents().has_active_document()) {
    reply_checklogon(request, ffactions::check_request_t::reply_no_document);
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  bool trained = thepage_is_trained();
  bool logon = thepage_is_goodforlogon();
  // Only the trained answer reaches the requester; the logon answer appears in the trace alone.
  reply_checklogon(request, trained ? ffactions::check_request_t::reply_trained
                                    : ffactions::check_request_t::reply_not_trained);
  QV_TRACE("done: isalreadytrained = %d, islogon = %d", trained ? 1 : 0, logon ? 1 : 0);
}

void request_handlers_t::on_start_training() {
  QV_SCOPE("QVIntrn::onstarttraining");
  train_or_modify();
  QV_TRACE("done");
}

void request_handlers_t::train_or_modify() {
  nsCOMPtr<nsIDOMDocument> document = context_.documents().getActiveDocument();
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  // On a trained page with a recognized manifest, the Agent gets a train profile operation. A
  // trained page with no manifest returned gets nothing.
  const page_facts_t facts = services_.recognition->page_facts(document);
  if (facts.trained) {
    std::optional<manifests::manifest> manifest = services_.recognition->recognized_manifest(document);
    if (manifest) (void)start_profile_operation(document, *manifest, kProfileOperationTrain);
    return;
  }
  if (facts.has_state) {
    QV_TRACE_ERROR("page is not recognized anymore", NS_ERROR_FAILURE);
  } else {
    // An untrained page, whether its state is missing or no longer recognized, goes to training
    // without requiring a password control.
    QV_TRACE_ERROR("null page state", NS_ERROR_FAILURE);
  }
  (void)start_training(false);
}

void request_handlers_t::on_cache_updated() {
  QV_SCOPE("QVIntrn::oncacheupdated");
  nsCOMPtr<nsIDOMDocument> document = context_.documents().getActiveDocument();
  if (!document) return;
  // The state is refreshed first so that the feedback decision reflects the current page.
  services_.recognition->update_page_state(document);
  // The mode starts as trained, and feedback_decision may change it before show uses it.
  feedback_mode mode = feedback_mode::trained;
  if (services_.recognition->feedback_decision(document, mode)) {
    services_.feedback->show(services_.recognition->web_domain_name(document), mode);
  } else {
    services_.feedback->hide();
  }
  QV_TRACE("done");
}

void request_handlers_t::on_no_action() {}

void request_handlers_t::on_add_profile() {
  QV_SCOPE("QVIntrn::onaddprofile");
  {
    // The inner scope traces exactly as on_start_training does, so both paths look alike in the
    // trace.
    QV_SCOPE("QVIntrn::onstarttraining");
    train_or_modify();
    QV_TRACE("done");
  }
  QV_TRACE("done");
}

void request_handlers_t::on_edit_profile() {
  QV_SCOPE("QVIntrn::oneditprofile");
  nsCOMPtr<nsIDOMDocument> document = context_.documents().getActiveDocument();
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  // An untrained page is traced under the page-state message and is not edited.
  if (!services_.recognition->page_facts(document).trained) {
    QV_TRACE_ERROR("null page state", NS_ERROR_FAILURE);
    return;
  }
  std::optional<manifests::manifest> manifest = services_.recognition->recognized_manifest(document);
  if (manifest) (void)start_profile_operation(document, *manifest, kProfileOperationEdit);
  QV_TRACE("done");
}

void request_handlers_t::on_start_logon_manager() {
  QV_SCOPE("QVIntrn::onstartFLM");
  nsCOMPtr<nsIDOMDocument> document = context_.documents().getActiveDocument();
  const page_facts_t facts = services_.recognition->page_facts(document);
  // A missing page state is only traced, and the logon manager is still started.
  if (!facts.has_state) QV_TRACE_ERROR("null page state", NS_ERROR_FAILURE);
  // 24 chars hold any decimal int (at most 11 chars) plus the terminator.
  char window[24];
  std::snprintf(window, sizeof window, "%d", ffactions::window_to_int(context_.top_level_window()));
  (void)send_text(window, windows().messages().spawn_flm, facts.first_recognized);
  QV_TRACE("done");
}

void request_handlers_t::on_dont_prompt_train_global() {
  QV_SCOPE("QVIntrn::ondontprompttrainG");
  (void)services_.settings->set_text(agent_settings::names::kShowTrainingPrompt, u"-1");
  services_.feedback->hide();
  QV_TRACE("done");
}

void request_handlers_t::on_dont_prompt_train_local() {
  QV_SCOPE("QVIntrn::ondontprompttrainL");
  const std::u16string address = active_page_address();
  if (address.empty()) return;
  // Prompting stops only for this page's address; the global setting is left alone.
  services_.environment->never_prompt_at(address);
  services_.feedback->hide();
  QV_TRACE("done");
}

void request_handlers_t::on_show_icon_settings() {
  QV_SCOPE("QVIntrn::onshowiconsettings");
  const std::u16string address = active_page_address();
  if (address.empty()) return;
  // 0, a word or a failed read all count as prompting on.
  const int initial = services_.settings->query_flag(agent_settings::names::kShowTrainingPrompt, true) ? 0 : 2;
  // The dialog belongs to the window the user works in on the browser's thread, which need not
  // be this browser window (another window, or a prompt it has open); with none active, to this
  // browser window.
  const window_handle_t active = windows().active_window();
  // For example, with no active window on the browser's thread, the dialog is owned by this
  // browser window.
  const window_handle_t owner = active ? active : context_.top_level_window();
  // Choice 1 does what the local don't-prompt command does, choice 2 what the global one does, and
  // any other result changes nothing.
  switch (services_.environment->icon_settings(owner, initial)) {
    case 1:
      services_.environment->never_prompt_at(address);
      services_.feedback->hide();
      break;
    case 2:
      (void)services_.settings->set_text(agent_settings::names::kShowTrainingPrompt, u"-1");
      services_.feedback->hide();
      break;
    default:
      break;
  }
  QV_TRACE("done");
}

void request_handlers_t::on_request_fillin() {
  QV_SCOPE("QVIntrn::onrequestfillin");
  nsCOMPtr<nsIDOMDocument> document = context_.documents().getActiveDocument();
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  // A fill-in from the icon names no profile (-1). Cancelled and not_sent pass silently, since
  // there is no requester to answer.
  switch (request_fillin_for_page(document, -1)) {
    case page_fillin::sent: documents::trace_document("Fill-in SentOut ", document); break;
    case page_fillin::not_trained: QV_TRACE_ERROR("null page state", NS_ERROR_FAILURE); break;
    default: break;
  }
}

// Training from this command requires a password control, and whether the request went out is not
// reported.
void request_handlers_t::on_train_with_password() { (void)start_training(true); }

void request_handlers_t::on_help() {
  QV_SCOPE("QVIntrn::onhelp");
  // Help is asked for only while the Agent's window exists.
  if (windows().is_window(agent_window())) {
    const bool personal = services_.product_flags().personal_mode;
    // thepage_is_trained runs only in personal mode, because the && short-circuits.
    const std::uint32_t topic = personal && thepage_is_trained() ? kHelpTrainedPersonal : kHelpGeneral;
    (void)channel().relay_message(agent_window(), windows().messages().spawn_help,
                                  std::uint32_t(context_.top_level_window()), topic);
  }
  QV_TRACE("done");
}

// --- Page queries -----------------------------------------------------------------------------

bool request_handlers_t::thepage_is_trained() {
  QV_SCOPE("CExtensionImpl :: thepage_is_trained");
  nsCOMPtr<nsIDOMDocument> active = context_.documents().getActiveDocument();
  // Page queries go to page_states with whatever document is active, which may be null.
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
  // Whether either part is set is only traced; both strings are moved into the answer either way.
  bool any = !options.icon_key.empty() || !options.icon_location.empty();
  QV_TRACE("fRet = %d", any ? 1 : 0);
  return {std::move(options.icon_key), std::move(options.icon_location)};
}

}  // namespace qvext::handlers

