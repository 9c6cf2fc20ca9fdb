// CExtensionImpl: the component object, one per browser window. It answers the browser's
// IQVAgentClient calls with the entry behaviour they all share (trace scope, the check for the
// Agent, a guard that nothing escapes, NS_OK on every path), keeps track of the window's page
// documents (their identifiers, the active one, one operation record per document) and runs
// the flows that follow the browser's events. The documents are tracked by a
// documents::document_tracker_t; recognition, the page state cache, quick links, the feedback
// display, the message window and control detection are reached through the narrow interfaces
// of extension_services.h. Window handles are held as integers, so this header stays free of
// <windows.h>.
//
// Everything runs on the browser's user-interface thread; the reference count is therefore a
// plain counter.
#pragma once

#include <cstdint>
#include <functional>

#include "xpcom/IQVAgentClient.h"
#include "include_extension/documents/document_tracker.h"
#include "include_extension/extension_services.h"
#include "include_extension/handler_context.h"
#include "xpcom/nsCOMPtr.h"
#include "xpcom/nsModule.h"

class CExtensionImpl final : public IQVAgentClient {
 public:
  struct options_t {
    qvext::extension_services_t services;          // null members get the do-nothing defaults
    qvext::documents::tick_source_t ticks = nullptr;  // null: the system's tick count
    // Adds the collaborators that keep records by document ID or on the documents (recognition,
    // the page state cache, quick links), once this window's documents exist; runs before the
    // defaults fill the rest.
    std::function<void(qvext::extension_services_t&, qvext::documents::document_tracker_t&)> bind_services;
  };

  CExtensionImpl();
  explicit CExtensionImpl(options_t options);
  CExtensionImpl(const CExtensionImpl&) = delete;
  CExtensionImpl& operator=(const CExtensionImpl&) = delete;

  // nsISupports: IQVAgentClient and nsISupports are answered with the interface view.
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;
  NS_IMETHOD_(std::uint32_t) AddRef() override;
  NS_IMETHOD_(std::uint32_t) Release() override;

  // IQVAgentClient
  NS_IMETHOD Initialize(PRUint32 reserved) override;
  NS_IMETHOD Uninitialize(PRUint32 reserved) override;
  NS_IMETHOD OnLoad(nsISupports* browser, nsISupports* document, PRUint32 reserved) override;
  NS_IMETHOD OnUnload(nsISupports* browser, nsISupports* document, PRUint32 reserved) override;
  NS_IMETHOD OnActivate(nsISupports* browser, nsISupports* document, PRUint32 reserved) override;
  NS_IMETHOD OnDeactivate(PRUint32 reserved) override;
  NS_IMETHOD OnProfileLink(nsISupports* document, PRUint32 reserved, const nsAString& uri_in, nsAString& uri_out,
                           PRInt32* found) override;
  NS_IMETHOD OnWindowLoad(nsISupports* browser, nsISupports* document, const nsAString& opener_uri,
                          PRBool* handled) override;
  NS_IMETHOD OnWindowUnload(nsISupports* browser, nsISupports* document, PRUint32 reserved,
                            PRBool* handled) override;
  NS_IMETHOD OnDOMNodeModified(nsISupports* element, PRBool* has_controls) override;
  NS_IMETHOD QuickLinkToProfileLink(const nsAString& uri_in, nsAString& uri_out) override;

  // The view of this window's state that the Agent's request handlers work with.
  qvext::handler_context_t handler_context() noexcept;
  const qvext::documents::document_tracker_t& documents() const noexcept { return documents_; }

  // The Agent-present flag; the Agent's version notice sets it too.
  bool agent_present() const noexcept { return agent_present_; }
  void set_agent_present(bool present) noexcept { agent_present_ = present; }
  qvext::window_handle_t top_level_window() const noexcept { return top_level_; }
  qvext::window_handle_t agent_window() const noexcept { return agent_window_; }

  // Instances alive in this module (leak checks).
  static std::uint32_t live_instances() noexcept;

 private:
  ~CExtensionImpl();

  // The shared entry behaviour around a method's work.
  template <class Work>
  nsresult entry(const char* scope, bool needs_agent, Work&& work) noexcept;

  void initialize();
  void uninitialize();
  void load(nsISupports* browser, nsISupports* document);
  void unload(nsISupports* document);
  void activate(nsISupports* browser, nsISupports* document);
  void deactivate();
  void window_load(nsISupports* browser, nsISupports* document, const nsAString& opener_uri, PRBool* handled);
  void window_unload(nsISupports* browser, nsISupports* document, PRBool* handled);
  void dom_node_modified(nsISupports* element, PRBool* has_controls);
  // The checks shared by the popup window events: whether the event is about a document of a
  // browser while an authentication prompt is up ("Skipped ..." traced when it is not). Sets
  // *handled (when given) to the answer.
  bool take_popup_event(nsISupports* browser, nsISupports* document, PRBool* handled);

  xpcom::component_lifetime_t lifetime_;  // keeps the library loaded while this object lives
  std::uint32_t refs_ = 0;
  bool agent_present_ = false;
  qvext::window_handle_t top_level_ = 0;
  qvext::window_handle_t agent_window_ = 0;
  qvext::documents::document_tracker_t documents_;
  qvext::extension_services_t services_;  // after documents_: services may refer to it
};
