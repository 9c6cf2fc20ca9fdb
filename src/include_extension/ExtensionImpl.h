// CExtensionImpl: the component object, one per browser window. It answers the browser's
// IQVAgentClient calls with the entry behaviour they all share (trace scope, the check for the
// Agent, a guard that nothing escapes, NS_OK on every path), keeps track of the window's page
// documents (their identifiers, the active one, one operation record per document) and runs
// the flows that follow the browser's events. Recognition, the page state cache, quick links,
// the feedback display, the message window and control detection are reached through the
// narrow interfaces of ExtensionSeams.h.
//
// Everything runs on the browser's user-interface thread; the reference count is therefore a
// plain counter.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "component/IQVAgentClient.h"
#include "include_extension/DocumentIds.h"
#include "include_extension/ExtensionSeams.h"
#include "include_extension/OperationRecords.h"
#include "xpcom/dom/nsIDOMDocument.h"
#include "xpcom/nsCOMPtr.h"

class CExtensionImpl final : public IQVAgentClient {
 public:
  struct options_t {
    qvext::extension_seams_t seams;            // null members get the do-nothing defaults
    qvext::tick_source_t ticks = nullptr;      // null: the system's tick count
  };

  CExtensionImpl();
  explicit CExtensionImpl(options_t options);
  CExtensionImpl(const CExtensionImpl&) = delete;
  CExtensionImpl& operator=(const CExtensionImpl&) = delete;

  // nsISupports: IQVAgentClient and nsISupports are answered with the interface view.
  nsresult QueryInterface(const nsIID& iid, void** result) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;

  // IQVAgentClient
  nsresult Initialize(PRUint32 reserved) override;
  nsresult Uninitialize(PRUint32 reserved) override;
  nsresult OnLoad(nsISupports* browser, nsISupports* document, PRUint32 reserved) override;
  nsresult OnUnload(nsISupports* browser, nsISupports* document, PRUint32 reserved) override;
  nsresult OnActivate(nsISupports* browser, nsISupports* document, PRUint32 reserved) override;
  nsresult OnDeactivate(PRUint32 reserved) override;
  nsresult OnProfileLink(nsISupports* document, PRUint32 reserved, const nsAString& uri_in, nsAString& uri_out,
                         PRInt32* found) override;
  nsresult OnWindowLoad(nsISupports* browser, nsISupports* document, const nsAString& opener_uri,
                        PRBool* handled) override;
  nsresult OnWindowUnload(nsISupports* browser, nsISupports* document, PRUint32 reserved,
                          PRBool* handled) override;
  nsresult OnDOMNodeModified(nsISupports* element, PRBool* has_controls) override;
  nsresult QuickLinkToProfileLink(const nsAString& uri_in, nsAString& uri_out) override;

  // --- For the flows that work on documents -------------------------------------------------
  // The active document asked as nsIDOMDocument, or null.
  nsCOMPtr<nsIDOMDocument> getActiveDocument() const;
  // Starts an operation with the Agent for the document (refused while another one is under
  // way); send receives the request ID, which is the document's ID.
  bool start_operation(nsISupports* document, std::int32_t kind, const manifests::manifest& manifest,
                       const qvext::operation_records_t::send_fn& send);
  // The record for an Agent reply with request_id about the document.
  std::optional<qvext::operation_record_t> lookup_operation(std::uint32_t request_id, nsISupports* document);
  void erase_operation(std::uint32_t doc_id);
  const qvext::operation_records_t& operations() const noexcept { return operations_; }

  // The Agent-present flag; the Agent's version notice sets it too.
  bool agent_present() const noexcept { return agent_present_; }
  void set_agent_present(bool present) noexcept { agent_present_ = present; }
  HWND top_level_window() const noexcept { return top_level_; }
  HWND agent_window() const noexcept { return agent_window_; }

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
  void drop_active_document();
  void window_load(nsISupports* browser, nsISupports* document, const nsAString& opener_uri, PRBool* handled);
  void window_unload(nsISupports* browser, nsISupports* document, PRBool* handled);
  void dom_node_modified(nsISupports* element, PRBool* has_controls);
  // The checks shared by the popup window events: whether the event is about a document of a
  // browser while an authentication prompt is up ("Skipped ..." traced when it is not). Sets
  // *handled (when given) to the answer.
  bool take_popup_event(nsISupports* browser, nsISupports* document, PRBool* handled);

  std::uint32_t refs_ = 0;
  bool agent_present_ = false;
  HWND top_level_ = nullptr;
  HWND agent_window_ = nullptr;
  nsCOMPtr<nsISupports> active_document_;
  qvext::operation_records_t operations_;
  qvext::extension_seams_t seams_;
  qvext::tick_source_t ticks_;
};
