/*
 * Turns a command on the active document into one Agent request. start_training snapshots the
 * page's controls. It then sends a change-password request when the page facts mark a
 * password-change screen, or otherwise a create-manifest request carrying a manifest built from
 * the snapshot and its written XML. train_or_modify asks the recognizer first; on a trained page
 * it requests a train profile operation on the recognized manifest instead. The edit command takes
 * only that recognized path, and add profile reaches the train command through on_start_training.
 */
#include "include_extension/handlers/training_handlers.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "include_extension/controls/Controls.h"
#include "include_extension/documents/DocumentAddress.h"
#include "include_extension/dom/status_check.h"
#include "include_extension/training/manifest_creation.h"
#include "manifest/writer.h"
#include "platform/utf.h"
#include "tracecore/trace.h"
#include "xpcom/dom/nsIDOMDocument.h"

QV_TRACE_SOURCE("include_extension/ExtensionImpl.cpp");

namespace qvext::handlers {

namespace {

// The profile operations the component asks for.
constexpr std::int32_t kProfileOperationTrain = 1;
constexpr std::int32_t kProfileOperationEdit = 3;

// Puts a newline between names and none after the last: {"a","b"} gives "a\nb", and an empty list
// gives empty text.
std::string joined_lines(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += '\n';
    text += name;
  }
  return text;
}

}  // namespace

bool training_handlers_t::start_training(bool password_required) {
  QV_SCOPE("QVIntrn::startTraining");
  QV_TRACE("is psw required = %d", password_required ? 1 : 0);
  nsCOMPtr<nsIDOMDocument> document = documents_.getActiveDocument();
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return false;
  }
  const std::u16string address = documents::document_address(document);
  if (address.empty()) {
    QV_TRACE_ERROR("url is empty", NS_ERROR_FAILURE);
    return false;
  }
  const recognition::page_facts_t facts = recognition_.page_facts(document, true);
  // A missing page state is only traced here; training goes on.
  if (!facts.has_state) QV_TRACE_ERROR("null page state", NS_ERROR_FAILURE);

  controls::ffcontrols page(document);
  // Only the train-with-password command passes true, so the train command will train a page that
  // has no password field.
  if (password_required && !page.has_password_field()) {
    QV_TRACE_ERROR("no valid controls for training", NS_ERROR_FAILURE);
    return false;
  }
  std::vector<controls::control_record_t> snapshot = page.snapshot(platform::utf16_to_utf8(address));

  ffactions::training_request_t request = requests_.training_request();
  // The file names the recognizer loaded for the page go into the request on both paths below.
  request.domain_manifest_names = joined_lines(facts.loaded_filenames);

  if (facts.password_change) {
    QV_TRACE("currentoperation::changepassword");
    const bool sent = requests_.start_change_password(document, request);
    if (sent) QV_TRACE("done");
    return sent;
  }

  manifests::manifest manifest;
  // With no controls captured, the manifest stays default-built and is still written and sent.
  if (!snapshot.empty()) {
    try {
      training::make_training_manifest(environment_.creation_inputs(sender_.target()), snapshot, page.key_table(),
                                       manifest);
    } catch (const std::exception& e) {
      QV_TRACE_ERROR((std::string("createmanifest_from_controls ") + e.what()).c_str(), NS_ERROR_FAILURE);
      return false;
    } catch (...) {
      QV_TRACE_ERROR("createmanifest_from_controls oo", NS_ERROR_FAILURE);
      return false;
    }
  }
  QV_TRACE("currentoperation::createmanifest");
  request.new_manifest_xml = manifests::write_manifest(manifest);
  const bool sent = requests_.start_create_manifest(document, manifest, request);
  if (sent) QV_TRACE("done");
  return sent;
}

void training_handlers_t::train_or_modify() {
  nsCOMPtr<nsIDOMDocument> document = documents_.getActiveDocument();
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  const recognition::page_facts_t facts = recognition_.page_facts(document);
  // On a trained page no training starts, even when recognition returns no manifest and nothing is
  // sent.
  if (facts.trained) {
    std::optional<manifests::manifest> manifest = recognition_.recognized_manifest(document);
    if (manifest) (void)requests_.start_profile_operation(document, *manifest, kProfileOperationTrain);
    return;
  }
  // A page that is not trained is traced with the reason, then trained without requiring a
  // password field.
  if (facts.has_state) {
    QV_TRACE_ERROR("page is not recognized anymore", NS_ERROR_FAILURE);
  } else {
    QV_TRACE_ERROR("null page state", NS_ERROR_FAILURE);
  }
  (void)start_training(false);
}

void training_handlers_t::on_start_training() {
  QV_SCOPE("QVIntrn::onstarttraining");
  train_or_modify();
  QV_TRACE("done");
}

void training_handlers_t::on_add_profile() {
  QV_SCOPE("QVIntrn::onaddprofile");
  on_start_training();
  QV_TRACE("done");
}

void training_handlers_t::on_edit_profile() {
  QV_SCOPE("QVIntrn::oneditprofile");
  nsCOMPtr<nsIDOMDocument> document = documents_.getActiveDocument();
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  // Unlike the train command, editing never falls back to training an unrecognized page.
  if (!recognition_.page_facts(document).trained) {
    QV_TRACE_ERROR("null page state", NS_ERROR_FAILURE);
    return;
  }
  std::optional<manifests::manifest> manifest = recognition_.recognized_manifest(document);
  if (manifest) (void)requests_.start_profile_operation(document, *manifest, kProfileOperationEdit);
  QV_TRACE("done");
}

void training_handlers_t::on_train_with_password() { (void)start_training(true); }

}  // namespace qvext::handlers
