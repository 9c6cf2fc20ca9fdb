#include "include_extension/quicklinks/quick_links.h"

#include <cstdio>
#include <string>
#include <utility>

#include "include_extension/documents/DocumentAddress.h"
#include "include_extension/dom/TraceAddress.h"
#include "include_extension/dom/status_check.h"
#include "platform/utf.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"
#include "xpcom/ns_string.h"

// These are the component object's methods; their checks carry its source name.
QV_TRACE_SOURCE("include_extension/ExtensionImpl.cpp");

namespace qvext::quicklinks {
namespace {

void set_text(nsAString& out, std::u16string_view text) {
  NSOK_IGNORED(NS_StringSetData(out, text.data(), static_cast<std::uint32_t>(text.size())));
}

// An error line whose text carries a number.
void trace_error_number(const char* format, std::int32_t number) {
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<int>(number));
  QV_TRACE_ERROR(text, NS_ERROR_FAILURE);
}

}  // namespace

quick_links_service_t::quick_links_service_t(record_source_fn records, documents::document_tracker_t& documents,
                                             std::shared_ptr<issued_links_t> issued)
    : records_(std::move(records)), documents_(documents), issued_(std::move(issued)) {
  if (!issued_) issued_ = process_issued_links();
  if (!records_) records_ = [](std::int32_t) { return manifests::quicklinks::quicklink_info_t{}; };
}

void quick_links_service_t::to_profile_link(const nsAString& uri_in, nsAString& uri_out) {
  const std::u16string address(xpcom::view_of(uri_in));
  // Whatever fails below (the guard around the browser call included), the answer is empty.
  set_text(uri_out, u"");
  const std::int32_t number = quicklink_number(address);
  QV_TRACE("Quicklink res:");
  QV_TRACE("  URI = %s", dom::address_for_trace_utf8(address).c_str());
  QV_TRACE("  ID = %d", static_cast<int>(number));
  if (number == kNoNumber) return;
  const manifests::quicklinks::quicklink_info_t record = records_(number);
  // An application quick link has no address for the browser to open.
  if (!record.found || record.url.empty()) {
    trace_error_number("Failed to convert QL # = %d", number);
    return;
  }
  const std::u16string site = platform::utf8_to_utf16(record.url);
  const std::u16string link = profile_link_address(site, record.profile);
  issued_->issue(site, profile_id_text(record.profile));
  set_text(uri_out, link);
  QV_TRACE("Quicklink url:");
  QV_TRACE("  URL = %s", dom::address_for_trace_utf8(link).c_str());
  QV_TRACE("  profileID = %d", static_cast<int>(record.profile));
}

void quick_links_service_t::remember_profile(nsISupports* document, const stripped_link_t& link) {
  // An empty ID leaves nothing pending, as an empty attribute always meant.
  if (link.id_text.empty()) return;
  // The component records profile IDs above 0 only (0 means "none pending").
  const bool recorded =
      link.profile > 0 && documents_.profile_ids().assign(document, static_cast<std::uint32_t>(link.profile));
  if (!recorded) QV_TRACE_ERROR("Failed to set QL ATTR", NS_ERROR_FAILURE);
}

void quick_links_service_t::on_profile_link(nsISupports* document, const nsAString& uri_in, nsAString& uri_out,
                                            PRInt32* found) {
  const std::u16string_view address = xpcom::view_of(uri_in);
  QV_TRACE("  wstInURI = %s", dom::address_for_trace_utf8(address).c_str());
  const stripped_link_t link = strip_profile_link(address);
  if (link.found) {
    if (issued_->take(link.address, link.id_text)) {
      remember_profile(document, link);
    } else {
      QV_TRACE_ERROR("profile link not issued here: ignored", NS_ERROR_FAILURE);
    }
  }
  const PRInt32 was_found = link.found ? 1 : 0;
  QV_TRACE("  profileID = %d", static_cast<int>(link.profile));
  QV_TRACE("  prbRet = %d, wstOutURI = %s", static_cast<int>(was_found),
           dom::address_for_trace_utf8(link.address).c_str());
  set_text(uri_out, link.address);
  if (NS_SUCCEEDED(NSPTR(found))) *found = was_found;
}

void quick_links_service_t::fill_in_at_activation(nsISupports* active_document,
                                                  recognition::page_recognizer_t& recognition,
                                                  handlers::agent_requests_t& requests) {
  QV_SCOPE("CExtensionImpl::fillInQuickLink");
  documents::mirrored_ids_t& pending = documents_.profile_ids();
  const std::uint32_t profile = pending.find(active_document);
  if (profile == 0) return;
  static_cast<void>(pending.check_mirror(active_document));  // a mirror the page changed is traced and written over
  QV_TRACE(QV_LEVEL(0E) "quicklink_profileID = %x", static_cast<unsigned>(profile));

  // The page facts are read (without a trace line of their own) only when no manifest comes
  // back, so the state is read once on the way that fills.
  std::optional<manifests::manifest> manifest = recognition.recognized_manifest(active_document);
  const bool has_state = manifest.has_value() || recognition.page_facts(active_document).has_state;
  if (!has_state) {
    QV_TRACE_ERROR("null page state", NS_ERROR_FAILURE);
    return;
  }
  if (!manifest) return;  // kept for a later activation

  if (!pending.remove_mirror(active_document)) {
    QV_TRACE_ERROR("cannot remove profile ID", NS_ERROR_FAILURE);
    return;
  }
  static_cast<void>(pending.erase(active_document));
  if (!requests.start_fillin(active_document, *manifest, static_cast<std::int32_t>(profile))) return;
  documents::trace_document("Fill-in SentOut ", active_document);
}

std::shared_ptr<quick_links_service_t> make_quick_links(record_source_fn records, documents::document_tracker_t& documents,
                                                        std::shared_ptr<issued_links_t> issued) {
  return std::make_shared<quick_links_service_t>(std::move(records), documents, std::move(issued));
}

record_source_fn store_records(std::shared_ptr<agent_settings::settings_t> settings,
                               manifests::locations::template_locations_t& locations) {
  auto environment = std::make_shared<manifests::quicklinks::system_quicklink_environment_t>();
  return [settings = std::move(settings), &locations, environment](std::int32_t number) {
    manifests::quicklinks::quicklink_store_t store(*settings, locations, *environment);
    return store.get_quicklinkinfo(number);
  };
}

}  // namespace qvext::quicklinks
