// The window of a model document, the collection of its frames' windows, and its utilities.
#pragma once

#include <vector>

#include "docmodel/object.h"
#include "xpcom/dom/nsIDOMAbstractView.h"
#include "xpcom/dom/nsIDOMWindow.h"
#include "xpcom/dom/nsIDOMWindowCollection.h"
#include "xpcom/dom/nsIDOMWindowUtils.h"
#include "xpcom/dom/nsIInterfaceRequestor.h"
#include "xpcom/nsCOMPtr.h"

namespace docmodel {

class document_t;

class window_t final : public nsIDOMWindow, public nsIDOMAbstractView, public nsIInterfaceRequestor, public object_t {
 public:
  window_t(page_core_t* page, document_t* document);
  ~window_t() override;

  document_t& document() const noexcept { return *document_; }
  // The window of the document that hosts this one; null for a top window.
  window_t* parent_window() const noexcept;
  std::uint32_t call_serial() const noexcept { return 0; }

  DOCMODEL_COUNTED
  nsresult QueryInterface(const nsIID& iid, void** result) override;
  // nsIDOMWindow
  nsresult GetDocument(nsIDOMDocument** out) override;
  nsresult GetParent(nsIDOMWindow** out) override;
  nsresult GetTop(nsIDOMWindow** out) override;
  nsresult GetFrames(nsIDOMWindowCollection** out) override;
  nsresult GetScrollX(PRInt32* out) override;
  nsresult GetScrollY(PRInt32* out) override;
  nsresult GetName(nsAString& out) override;
  // nsIDOMAbstractView
  nsresult GetDocument(nsIDOMDocumentView** out) override;
  // nsIInterfaceRequestor
  nsresult GetInterface(const nsIID& iid, void** result) override;

 private:
  void on_unreferenced() noexcept override {}  // the document owns its window
  document_t* document_;
};

class window_collection_t final : public nsIDOMWindowCollection, public object_t {
 public:
  window_collection_t(page_core_t* page, std::vector<nsCOMPtr<nsIDOMWindow>> windows);
  std::uint32_t call_serial() const noexcept { return 0; }
  DOCMODEL_COUNTED
  nsresult QueryInterface(const nsIID& iid, void** result) override;
  nsresult GetLength(PRUint32* out) override;
  nsresult Item(PRUint32 index, nsIDOMWindow** out) override;

 private:
  std::vector<nsCOMPtr<nsIDOMWindow>> windows_;
};

class window_utils_t final : public nsIDOMWindowUtils, public object_t {
 public:
  window_utils_t(page_core_t* page, window_t* window);
  std::uint32_t call_serial() const noexcept { return 0; }
  DOCMODEL_COUNTED
  nsresult QueryInterface(const nsIID& iid, void** result) override;
  nsresult GetScreenPixelsPerCSSPixel(float* out) override;

 private:
  nsCOMPtr<nsIDOMWindow> window_;
  window_t* raw_;
};

}  // namespace docmodel
