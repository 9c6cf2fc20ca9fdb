/*
 * Answers the Agent's fill-in messages for the browser's active document. A fill-in request
 * recognizes the page anew and, when a manifest is recognized, starts a fill-in operation through
 * agent_requests_t; an untrained page starts training instead. The Agent's later data and
 * highlight notices carry the operation's request ID and act only when document_tracker_t finds
 * that operation on the active document. The data notice fills the page's controls and then ends
 * the operation. Replies to a requester go through the sender as sent or not-sent codes.
 */
#include "include_extension/handlers/fillin_handlers.h"

#include <algorithm>
#include <optional>

#include "agent/storage/message_codec.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/controls/FillIn.h"
#include "include_extension/documents/DocumentAddress.h"
#include "include_extension/dom/DOMNSElement.h"
#include "include_extension/dom/Utils.h"
#include "include_extension/dom/status_check.h"
#include "manifest/reader.h"
#include "platform/utf.h"
#include "tracecore/trace.h"
#include "xpcom/nscore.h"

QV_TRACE_SOURCE("include_extension/ExtensionImpl.cpp");

namespace qvext::handlers {

using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;

namespace {

// The Agent's profile items as the fill-in takes them; the values move, so that each
// credential lives in one wiping holder only.
controls::fill_profile_t fill_profile_from(ffactions::fillin_data_t& data) {
  controls::fill_profile_t profile;
  profile.submit = data.submit_profile;
  profile.items.reserve(data.items.size());
  for (ffactions::profile_item_t& item : data.items) {
    controls::fill_item_t out;
    out.name = item.dbname;
    out.index = item.memid;
    // The value is moved out, so after this call the notice's items no longer hold their values.
    out.value = std::move(item.value);
    profile.items.push_back(std::move(out));
  }
  return profile;
}

}  // namespace

fillin_handlers_t::page_fillin fillin_handlers_t::request_fillin_for_page(nsIDOMDocument* document,
                                                                          std::int32_t profile_index) {
  // A verdict whose recognized field is 0 means no manifest matched, and the caller turns to
  // training.
  const recognition::page_verdict_t verdict = recognition_.update_page_state(document);
  if (verdict.recognized == 0) return page_fillin::not_trained;
  std::optional<manifests::manifest> manifest = recognition_.recognized_manifest(document);
  // Recognized, but no manifest: the user declined to choose among several forms.
  if (!manifest) return page_fillin::cancelled;
  return requests_.start_fillin(document, *manifest, profile_index) ? page_fillin::sent : page_fillin::not_sent;
}

void fillin_handlers_t::on_fillin(ffactions::fillin_request_t& request) {
  QV_SCOPE("QVIntrn::onfillin");
  nsCOMPtr<nsIDOMDocument> document = documents_.getActiveDocument();
  if (!document) {
    sender_.reply_fillin(request, ffactions::fillin_request_t::reply_not_sent);
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  documents::trace_document("Fill-in for ", document);
  if (documents::document_address(document).empty()) {
    sender_.reply_fillin(request, ffactions::fillin_request_t::reply_not_sent);
    QV_TRACE_ERROR("empty url", NS_ERROR_FAILURE);
    return;
  }
  // Each branch answers the requester once, except cancelled, which returns silently; not_trained
  // breaks out to the training path below.
  switch (request_fillin_for_page(document, request.profile_index)) {
    case page_fillin::sent:
      sender_.reply_fillin(request, ffactions::fillin_request_t::reply_sent);
      QV_TRACE("done");
      return;
    case page_fillin::not_sent:
      sender_.reply_fillin(request, ffactions::fillin_request_t::reply_not_sent);
      return;
    case page_fillin::cancelled:
      // The user declined to choose a form: the requester is not answered.
      return;
    case page_fillin::not_trained:
      break;
  }
  QV_TRACE("This is not our page yet");
  // An untrained page starts training instead, and the requester hears sent only when training
  // started.
  const bool sent = training_.start_training(true);
  sender_.reply_fillin(request,
                       sent ? ffactions::fillin_request_t::reply_sent : ffactions::fillin_request_t::reply_not_sent);
}

void fillin_handlers_t::on_request_aborted(const ffactions::aborted_notice_t& notice) {
  QV_SCOPE("QVIntrn::onrequestaborted");
  QV_TRACE("v_.requestID = %08x", unsigned(notice.request_id));
  // Once the record is gone, a later data or highlight notice with this ID finds no operation and
  // is ignored.
  documents_.erase_operation(notice.request_id);
  QV_TRACE("done");
}

void fillin_handlers_t::on_highlight(const ffactions::highlight_notice_t& notice) {
  QV_SCOPE("QVIntrn::onhighlight");
  nsCOMPtr<nsIDOMDocument> document = documents_.getActiveDocument();
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  // The notice is honoured only if its request ID names an operation started on this same
  // document.
  std::optional<documents::operation_record_t> record = documents_.lookup_operation(notice.request_id, document);
  if (!record) return;
  const manifests::form* form = nullptr;
  const manifests::field* field = nullptr;
  // The first field across all forms whose accid matches is taken, and form keeps the form that
  // holds it, for its key table.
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
  std::optional<controls::key_table_t> keys = controls::form_key_table(*form);
  dom::dom_rect_t rect;
  // A failed lookup leaves an empty rectangle, which the next check rejects.
  if (NS_FAILED(page.field_rect(*field, keys ? &*keys : nullptr, rect))) rect = {};
  // Zero or negative width or height, as with left 10 and right 10, means there is no box to
  // highlight.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  nsCOMPtr<nsIDOMWindow> window;
  if (NS_FAILED(dom::GetDocumentWindow(document, getter_AddRefs(window)))) {
    QV_TRACE_ERROR("cannot get doc window", NS_ERROR_FAILURE);
    return;
  }
  if (!window) {
    QV_TRACE_ERROR("null doc window ptr", NS_ERROR_INVALID_POINTER);
    return;
  }
  screen_rect_t content;
  if (!environment_.highlight_area(sender_.target(), content)) {
    // Without a window to draw over there is no content rectangle, and nothing to send.
    (void)dom::check_status(NS_ERROR_INVALID_POINTER, "CDOMWindowUtils(cpdomw).getContentRect(rtContent)", __LINE__,
                            kTraceSource);
  } else {
    // The field's rectangle is in the content window's client coordinates.
    const std::int64_t left = std::int64_t(rect.left) + content.left;
    const std::int64_t top = std::int64_t(rect.top) + content.top;
    const std::int64_t right = std::int64_t(rect.right) + content.left;
    const std::int64_t bottom = std::int64_t(rect.bottom) + content.top;
    ffactions::highlight_rect_t answer;
    // The rectangle is cut to the content area: with content left 100 and right 900 and a field
    // from 50 to 950 in client coordinates, screen left 150 stays and right 1050 becomes 900.
    answer.rect.left = dom::clamp_coordinate(std::max<std::int64_t>(left, content.left));
    answer.rect.top = dom::clamp_coordinate(std::max<std::int64_t>(top, content.top));
    answer.rect.right = dom::clamp_coordinate(std::min<std::int64_t>(right, content.right));
    answer.rect.bottom = dom::clamp_coordinate(std::min<std::int64_t>(bottom, content.bottom));
    answer.highlight_agent = notice.highlight_agent;
    // A field lying wholly outside the content area ends up with right at or below left here, so
    // nothing is sent.
    if (answer.rect.right > answer.rect.left && answer.rect.bottom > answer.rect.top) {
      CInMemStorage body;
      ffactions::encode(answer, body);
      (void)sender_.send_block(body, ffactions::block_highlight_rect);
    }
  }
  QV_TRACE("done");
}

void fillin_handlers_t::on_send_data(ffactions::data_notice_t& notice) {
  QV_SCOPE("QVIntrn::onsenddata");
  nsCOMPtr<nsIDOMDocument> document = documents_.getActiveDocument();
  if (!document) {
    // With no document the operation is still ended, so its record does not linger.
    documents_.erase_operation(notice.request_id);
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  QV_TRACE("pcurrentdocument = %p, v_.requestID = %x", static_cast<void*>(document.get()),
           unsigned(notice.request_id));
  std::optional<documents::operation_record_t> record = documents_.lookup_operation(notice.request_id, document);
  // An ID that matches no operation on this document returns here without ending anything.
  if (!record) return;
  QV_TRACE("currentoperation.is = %d", int(record->kind));
  // The profile is taken over from the notice, so that its values live only in one place.
  controls::fill_profile_t profile = fill_profile_from(notice.data);
  bool have_manifest = true;
  manifests::manifest manifest;
  // A password change uses no manifest. Otherwise a manifest XML in the notice replaces the
  // recorded one and makes its first form current, while an empty XML reuses the manifest recorded
  // when the operation started.
  if (record->kind != documents::op_changepassword) {
    if (!notice.manifest_xml.empty()) {
      // A manifest that fails to load skips the filling, but the operation is still ended.
      have_manifest = manifests::loadM_properlyS("manifestasstring", platform::utf16_to_utf8(notice.manifest_xml),
                                                  manifest);
      if (have_manifest) manifest.currentform = 0;
    } else {
      manifest = std::move(record->manifest);
    }
  }
  if (have_manifest) {
    controls::ffcontrols page(document);
    if (page.count() > 0) {
      if (record->kind == documents::op_changepassword) {
        NSOK_IGNORED(controls::ffcontrols::send_change_password(page, profile));
      } else {
        NSOK_IGNORED(controls::ffcontrols::send(manifest, page, profile));
      }
    }
  }
  // Reached on every path past the lookup, whether or not the page was filled.
  documents_.erase_operation(notice.request_id);
}

void fillin_handlers_t::on_check_logon(ffactions::check_request_t& request) {
  QV_SCOPE("QVIntrn::onchecklogon");
  if (!documents_.has_active_document()) {
    sender_.reply_checklogon(request, ffactions::check_request_t::reply_no_document);
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  // Only trained decides the reply; the logon answer is traced but not sent.
  bool trained = pages_.thepage_is_trained();
  bool logon = pages_.thepage_is_goodforlogon();
  sender_.reply_checklogon(request, trained ? ffactions::check_request_t::reply_trained
                                            : ffactions::check_request_t::reply_not_trained);
  QV_TRACE("done: isalreadytrained = %d, islogon = %d", trained ? 1 : 0, logon ? 1 : 0);
}

void fillin_handlers_t::on_request_fillin() {
  QV_SCOPE("QVIntrn::onrequestfillin");
  nsCOMPtr<nsIDOMDocument> document = documents_.getActiveDocument();
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  // The icon's fill-in passes -1 as the profile index, where the Agent's request passes its own
  // index.
  switch (request_fillin_for_page(document, -1)) {
    case page_fillin::sent: documents::trace_document("Fill-in SentOut ", document); break;
    case page_fillin::not_trained: QV_TRACE_ERROR("null page state", NS_ERROR_FAILURE); break;
    default: break;
  }
}

void fillin_handlers_t::on_icon_double_click() {
  // The order matters: a trained page fills in even when it is also a password-change screen.
  if (pages_.thepage_is_trained()) {
    on_request_fillin();
  } else if (pages_.thescreen_is_passwordchange()) {
    training_.on_train_with_password();
  } else {
    training_.on_start_training();
  }
}

}  // namespace qvext::handlers
