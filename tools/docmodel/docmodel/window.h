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
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;
  // nsIDOMWindow
  NS_IMETHOD GetDocument(nsIDOMDocument** out) override;
  NS_IMETHOD GetParent(nsIDOMWindow** out) override;
  NS_IMETHOD GetTop(nsIDOMWindow** out) override;
  NS_IMETHOD GetFrames(nsIDOMWindowCollection** out) override;
  NS_IMETHOD GetScrollX(PRInt32* out) override;
  NS_IMETHOD GetScrollY(PRInt32* out) override;
  NS_IMETHOD GetName(nsAString& out) override;
  // nsIDOMAbstractView
  NS_IMETHOD GetDocument(nsIDOMDocumentView** out) override;
  // nsIInterfaceRequestor
  NS_IMETHOD GetInterface(const nsIID& iid, void** result) override;

 private:
  void on_unreferenced() noexcept override {}  // the document owns its window
  document_t* document_;
};

class window_collection_t final : public nsIDOMWindowCollection, public object_t {
 public:
  window_collection_t(page_core_t* page, std::vector<nsCOMPtr<nsIDOMWindow>> windows);
  std::uint32_t call_serial() const noexcept { return 0; }
  DOCMODEL_COUNTED
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;
  NS_IMETHOD GetLength(PRUint32* out) override;
  NS_IMETHOD Item(PRUint32 index, nsIDOMWindow** out) override;

 private:
  std::vector<nsCOMPtr<nsIDOMWindow>> windows_;
};

class window_utils_t final : public nsIDOMWindowUtils, public object_t {
 public:
  window_utils_t(page_core_t* page, window_t* window);
  std::uint32_t call_serial() const noexcept { return 0; }
  DOCMODEL_COUNTED
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;
  NS_IMETHOD GetScreenPixelsPerCSSPixel(float* out) override;

 private:
  nsCOMPtr<nsIDOMWindow> window_;
  window_t* raw_;
};

}  // namespace docmodel
