// The handler slots of the Agent protocol and the page queries, for one browser window. Each
// slot runs in the trace scope named after it. What the slots do with the page arrives with
// recognition, fill-in and training; what they already do is answer the requester: a fill-in
// request and a check request each get exactly one reply, relayed by the message window.
#pragma once

#include "agent/protocol/ffcomm.h"
#include "include_extension/extension_services.h"
#include "agent/storage/message_codec.h"
#include "include_extension/handler_context.h"
#include "manifest/model.h"
#include "xpcom/dom/nsIDOMDocument.h"
#include "xpcom/nsModule.h"

namespace qvext::handlers {

// The version the component needs of the Agent; an older one turns the document methods off.
inline constexpr std::int32_t kLowestAgentVersion = 0x4300;

class request_handlers_t final : public ffagent_window::ffcomm_t {
 public:
  // `services` must have every member set (extension_services_t::fill_defaults).
  request_handlers_t(const handler_context_t& context, const extension_services_t& services, links_t links);
  ~request_handlers_t() override;

  // qvagent_callbacks
  void on_fillin(ffactions::fillin_request_t& request) override;
  void on_request_aborted(const ffactions::aborted_notice_t& notice) override;
  void on_agent_version(const ffactions::version_notice_t& notice) override;
  void on_highlight(const ffactions::highlight_notice_t& notice) override;
  void on_send_data(ffactions::data_notice_t& notice) override;
  void on_check_logon(ffactions::check_request_t& request) override;
  void on_start_training() override;
  void on_cache_updated() override;
  void on_no_action() override;
  void on_add_profile() override;
  void on_edit_profile() override;
  void on_start_logon_manager() override;
  void on_dont_prompt_train_global() override;
  void on_dont_prompt_train_local() override;
  void on_show_icon_settings() override;
  void on_request_fillin() override;
  void on_train_with_password() override;
  void on_help() override;

  // page_callbacks, on the active document's page state
  bool thepage_is_trained() override;
  bool thescreen_is_passwordchange() override;
  bool thepage_is_goodforlogon() override;
  ffagent_window::manifest_options_t thepage_manifestoptions() override;

  // Starts the fill-in request (block code 1) for the document with a copy of the manifest; the
  // quick-link fill-in at activation uses it too. False when it did not go out ("busy %s" when
  // another operation is under way for the document).
  bool start_fillin(nsISupports* document, const manifests::manifest& manifest, std::int32_t profile_index);

  // Training of the active page: a create-manifest request (block code 2) with the manifest
  // made from its controls, or a change-password request (code 4) on a password-change screen.
  // With `password_required`, a page without a password control is not trained. True when the
  // request went out.
  bool start_training(bool password_required);

  // The component object is gone (or the window it made these for): no call keeps it any more.
  void forget_owner() noexcept { context_.forget_owner(); }

 protected:
  std::shared_ptr<void> hold_owner() override;

 private:
  enum class page_fillin { sent, not_sent, not_trained, cancelled };
  // The page recognized anew; when it is trained, the recognized manifest (the user picks one
  // of several) goes out in a fill-in request with the profile index.
  page_fillin request_fillin_for_page(nsIDOMDocument* document, std::int32_t profile_index);
  // Block code 3 for the recognized manifest: 1 train, 3 edit the profile.
  bool start_profile_operation(nsISupports* document, const manifests::manifest& manifest, std::int32_t operation);
  // The train command: a profile operation on a recognized page, training otherwise.
  void train_or_modify();
  // The active document's address; empty (traced as "null document" or "documenturl is
  // empty") when there is none.
  std::u16string active_page_address();
  // A request naming the manifest, for the browser's top-level window.
  ffactions::agent_request_t request_for(const manifests::manifest& manifest) const;
  // Starts `kind` for the document with a copy of the manifest; the request goes out with the
  // document's ID as its request ID, encoded as storage block `code`.
  template <class Request>
  bool start_request(nsISupports* document, std::int32_t kind, const manifests::manifest& manifest, Request& request,
                     void (*encode)(const Request&, serialization::StorageNamed::InMemStorageSpace::CInMemStorage&),
                     std::int32_t code) {
    return context_.documents().start_operation(document, kind, manifest, [&](std::uint32_t request_id) {
      request.request_id = request_id;
      serialization::StorageNamed::InMemStorageSpace::CInMemStorage body;
      encode(request, body);
      return send_block(body, code);
    });
  }

  // The module's code runs while these live, even after the component object has gone.
  xpcom::component_lifetime_t lifetime_;
  handler_context_t context_;
  extension_services_t services_;
};

}  // namespace qvext::handlers
