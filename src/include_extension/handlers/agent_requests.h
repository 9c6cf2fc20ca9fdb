// The requests the component starts with the Agent for a document of the window: the fill-in
// (block code 1), the profile operations (code 3), the training and password-change requests
// (codes 2 and 4). Each starts an operation on the document (documents::document_tracker_t),
// whose ID goes out as the request ID, so that the Agent's answer is taken only for that
// document; a document with an operation under way starts none ("busy %s").
//
// Used by the fill-in and training handlers and by the quick-link fill-in at activation.
#pragma once

#include <cstdint>

#include "agent/protocol/sender.h"
#include "agent/storage/in_mem_storage.h"
#include "agent/storage/message_records.h"
#include "include_extension/documents/document_tracker.h"
#include "manifest/model.h"
#include "xpcom/nsISupports.h"

namespace qvext::handlers {

class agent_requests_t {
 public:
  // Both outlive this object.
  agent_requests_t(documents::document_tracker_t& documents, ffagent_window::agent_sender_t& sender) noexcept
      : documents_(documents), sender_(sender) {}

  // The fill-in request for the document with a copy of the manifest; false when it did not go
  // out (no message window, busy, or the channel failed).
  bool start_fillin(nsISupports* document, const manifests::manifest& manifest, std::int32_t profile_index);
  // A profile operation on the recognized manifest: 1 train, 3 edit the profile.
  bool start_profile_operation(nsISupports* document, const manifests::manifest& manifest, std::int32_t operation);
  // A create-manifest request (code 2) with the manifest trained on the document.
  bool start_create_manifest(nsISupports* document, const manifests::manifest& manifest,
                             ffactions::training_request_t& request);
  // A change-password request (code 4): a password change is under way on the document.
  bool start_change_password(nsISupports* document, ffactions::training_request_t& request);

  // A request naming the browser's top-level window as target and active window.
  ffactions::training_request_t training_request() const;

 private:
  ffactions::agent_request_t request_for(const manifests::manifest& manifest) const;
  // Starts `kind` for the document with a copy of the manifest; the request goes out with the
  // operation's ID as its request ID, encoded as storage block `code`.
  template <class Request>
  bool start_request(nsISupports* document, std::int32_t kind, const manifests::manifest& manifest, Request& request,
                     void (*encode)(const Request&, serialization::StorageNamed::InMemStorageSpace::CInMemStorage&),
                     std::int32_t code) {
    // Without a message window there is no Agent to ask.
    if (!sender_.connected()) return false;
    return documents_.start_operation(document, kind, manifest, [&](std::uint32_t request_id) {
      request.request_id = request_id;
      serialization::StorageNamed::InMemStorageSpace::CInMemStorage body;
      encode(request, body);
      return sender_.send_block(body, code);
    });
  }

  documents::document_tracker_t& documents_;
  ffagent_window::agent_sender_t& sender_;
};

}  // namespace qvext::handlers
