/*
 * Builds the request records the Agent receives and hands each to start_request, which opens an
 * operation on the document and sends the encoded block under that operation's ID. request_for
 * fills the fields that fill-in and profile requests share. training_request gives callers a base
 * record, which they complete before calling start_create_manifest or start_change_password.
 */
#include "include_extension/handlers/agent_requests.h"

#include "agent/storage/message_codec.h"
#include "platform/utf.h"

namespace qvext::handlers {

// Both window fields name the sender's target. The manifest goes by its full name, converted to
// UTF-16, together with the form currently chosen in it.
ffactions::agent_request_t agent_requests_t::request_for(const manifests::manifest& manifest) const {
  ffactions::agent_request_t request;
  request.target_window = sender_.target();
  request.active_window = sender_.target();
  request.manifest_name = platform::utf8_to_utf16(manifests::full_name(manifest));
  request.current_form = manifest.currentform;
  return request;
}

ffactions::training_request_t agent_requests_t::training_request() const {
  ffactions::training_request_t request;
  request.target_window = sender_.target();
  request.active_window = sender_.target();
  return request;
}

bool agent_requests_t::start_fillin(nsISupports* document, const manifests::manifest& manifest,
                                    std::int32_t profile_index) {
  ffactions::agent_request_t request = request_for(manifest);
  request.profile_index = profile_index;
  return start_request(document, documents::op_preparefillindata, manifest, request, ffactions::encode_fillin_request,
                       ffactions::block_fillin_request);
}

bool agent_requests_t::start_profile_operation(nsISupports* document, const manifests::manifest& manifest,
                                               std::int32_t operation) {
  ffactions::agent_request_t request = request_for(manifest);
  request.operation = operation;
  request.profile_index = -1;
  return start_request(document, documents::op_modifyprof, manifest, request, ffactions::encode_profile_operation,
                       ffactions::block_profile_operation);
}

bool agent_requests_t::start_create_manifest(nsISupports* document, const manifests::manifest& manifest,
                                             ffactions::training_request_t& request) {
  return start_request(document, documents::op_createmani, manifest, request, ffactions::encode_create_manifest,
                       ffactions::block_create_manifest);
}

bool agent_requests_t::start_change_password(nsISupports* document, ffactions::training_request_t& request) {
  // A password change carries no manifest, so the operation is recorded with an empty one;
  // on_send_data never loads a manifest for this kind.
  return start_request(document, documents::op_changepassword, manifests::manifest{}, request,
                       ffactions::encode_change_password, ffactions::block_change_password);
}

}  // namespace qvext::handlers
