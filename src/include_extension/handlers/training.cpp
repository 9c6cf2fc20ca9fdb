// Training: the page's controls become a new manifest that goes to the Agent, which lets the
// user tie credentials to it; or, on a password-change screen of a site the Agent knows, the
// Agent is told that a password change is under way.
#include <exception>
#include <string>

#include "agent/storage/message_codec.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/documents/DocumentAddress.h"
#include "include_extension/dom/status_check.h"
#include "include_extension/handlers/request_handlers.h"
#include "include_extension/training/manifest_creation.h"
#include "manifest/writer.h"
#include "platform/utf.h"
#include "tracecore/trace.h"

// request_handlers.cpp declares the same trace source name, so both files that implement the class
// trace alike.
QV_TRACE_SOURCE("include_extension/ExtensionImpl.cpp");

namespace qvext::handlers {

namespace {

// Names are joined with a newline between them and none at the end. For example, {"a.xml","b.xml"}
// gives "a.xml\nb.xml", and an empty list gives an empty string.
std::string joined_lines(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += '\n';
    text += name;
  }
  return text;
}

}  // namespace

bool request_handlers_t::start_training(bool password_required) {
  QV_SCOPE("QVIntrn::startTraining");
  QV_TRACE("is psw required = %d", password_required ? 1 : 0);
  nsCOMPtr<nsIDOMDocument> document = context_.documents().getActiveDocument();
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return false;
  }
  const std::u16string address = documents::document_address(document);
  if (address.empty()) {
    QV_TRACE_ERROR("url is empty", NS_ERROR_FAILURE);
    return false;
  }
  const page_facts_t facts = services_.recognition->page_facts(document);
  // A missing page state is only traced; training goes on with the facts as they are.
  if (!facts.has_state) QV_TRACE_ERROR("null page state", NS_ERROR_FAILURE);

  controls::ffcontrols page(document);
  // The password check applies only when the caller asks for it, as on_fillin and
  // on_train_with_password do.
  if (password_required && !page.has_password_field()) {
    QV_TRACE_ERROR("no valid controls for training", NS_ERROR_FAILURE);
    return false;
  }
  // The controls are snapshotted with the page address in UTF-8.
  std::vector<controls::control_record_t> snapshot = page.snapshot(platform::utf16_to_utf8(address));

  ffactions::training_request_t request;
  request.target_window = context_.top_level_window();
  request.active_window = context_.top_level_window();
  // The manifest files loaded for the domain go to the Agent as one newline-separated list.
  request.domain_manifest_names = joined_lines(facts.loaded_filenames);

  if (facts.password_change) {
    QV_TRACE("currentoperation::changepassword");
    // A password-change screen sends an empty manifest under op_changepassword, so on_send_data
    // later fills it without a manifest.
    const bool sent = start_request(document, documents::op_changepassword, manifests::manifest{}, request,
                                    ffactions::encode_change_password, ffactions::block_change_password);
    if (sent) QV_TRACE("done");
    return sent;
  }

  manifests::manifest manifest;
  // A page with no controls still sends a create-manifest request, holding the empty manifest.
  if (!snapshot.empty()) {
    // Any exception while building the manifest is traced, and nothing is sent.
    try {
      training::make_training_manifest(services_.environment->creation_inputs(context_.top_level_window()), snapshot,
                                       page.key_table(), manifest);
    } catch (const std::exception& e) {
      QV_TRACE_ERROR((std::string("createmanifest_from_controls ") + e.what()).c_str(), NS_ERROR_FAILURE);
      return false;
    } catch (...) {
      QV_TRACE_ERROR("createmanifest_from_controls oo", NS_ERROR_FAILURE);
      return false;
    }
  }
  QV_TRACE("currentoperation::createmanifest");
  // The manifest is sent as XML and also copied into the operation's record, where on_send_data
  // can take it when the Agent returns no manifest of its own.
  request.new_manifest_xml = manifests::write_manifest(manifest);
  const bool sent = start_request(document, documents::op_createmani, manifest, request,
                                  ffactions::encode_create_manifest, ffactions::block_create_manifest);
  if (sent) QV_TRACE("done");
  return sent;
}

}  // namespace qvext::handlers
