// CExtensionImpl: the component object, one per browser window. It answers the browser's
// IQVAgentClient calls with the entry behaviour they all share (trace scope, the check for the
// Agent, a guard that nothing escapes, NS_OK on every path), keeps track of the window's page
// documents (their identifiers, the active one, one operation record per document) and runs
// the flows that follow the browser's events. The window's objects are one
// qvext::browser_window_t, built by its constructor from the seams the component (or a test)
// hands in. Window handles are held as integers, so this header stays free of <windows.h>.
//
// Everything runs on the browser's user-interface thread; the reference count is therefore a
// plain counter.
#pragma once

#include <cstdint>

#include "include_extension/browser_window.h"
#include "platform/window_handle.h"
#include "xpcom/IQVAgentClient.h"
#include "xpcom/nsCOMPtr.h"
#include "xpcom/nsModule.h"

class CExtensionImpl final : public IQVAgentClient {
 public:
  explicit CExtensionImpl(qvext::window_seams_t seams);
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

  // The window's objects (tests look at them).
  qvext::browser_window_t& window() noexcept { return window_; }
  const qvext::documents::document_tracker_t& documents() const noexcept { return window_.documents(); }

  // The Agent-present flag; the Agent's version notice sets it too.
  bool agent_present() noexcept { return window_.presence().present(); }
  void set_agent_present(bool present) noexcept { window_.presence().set_present(present); }
  platform::window_handle_t top_level_window() const noexcept { return top_level_; }
  platform::window_handle_t agent_window() const noexcept { return agent_window_; }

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
  platform::window_handle_t top_level_ = 0;
  platform::window_handle_t agent_window_ = 0;
  qvext::browser_window_t window_;
};
