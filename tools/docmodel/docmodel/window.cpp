#include "docmodel/window.h"

#include "docmodel/document.h"
#include "docmodel/node.h"
#include "xpcom/single_interface.h"

namespace docmodel {

namespace {
// Frames nest only so deep; a longer chain of parents can only be a broken page.
constexpr int kMaxWindowChain = 1024;
}

window_t::window_t(page_core_t* page, document_t* document) : object_t(page), document_(document) {}

window_t::~window_t() = default;

window_t* window_t::parent_window() const noexcept {
  element_t* host = document_->host();
  return host ? &host->owner().window() : nullptr;
}

nsresult window_t::QueryInterface(const nsIID& iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  void* p = nullptr;
  if (iid == nsISupports::kIID || iid == nsIDOMWindow::kIID) p = static_cast<nsIDOMWindow*>(this);
  else if (iid == nsIDOMAbstractView::kIID) p = static_cast<nsIDOMAbstractView*>(this);
  else if (iid == nsIInterfaceRequestor::kIID) p = static_cast<nsIInterfaceRequestor*>(this);
  *result = p;
  if (!p) return NS_ERROR_NO_INTERFACE;
  AddRef();
  return NS_OK;
}

nsresult window_t::GetDocument(nsIDOMDocument** out) {
  DOCMODEL_CALL("nsIDOMWindow::GetDocument");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = document_->primary();
  (*out)->AddRef();
  return NS_OK;
}

nsresult window_t::GetParent(nsIDOMWindow** out) {
  DOCMODEL_CALL("nsIDOMWindow::GetParent");
  if (!out) return NS_ERROR_NULL_POINTER;
  window_t* p = parent_window();
  *out = static_cast<nsIDOMWindow*>(p ? p : this);  // a top window is its own parent
  (*out)->AddRef();
  return NS_OK;
}

nsresult window_t::GetTop(nsIDOMWindow** out) {
  DOCMODEL_CALL("nsIDOMWindow::GetTop");
  if (!out) return NS_ERROR_NULL_POINTER;
  window_t* w = this;
  for (int i = 0; i < kMaxWindowChain; ++i) {
    window_t* p = w->parent_window();
    if (!p) break;
    w = p;
  }
  *out = static_cast<nsIDOMWindow*>(w);
  (*out)->AddRef();
  return NS_OK;
}

nsresult window_t::GetFrames(nsIDOMWindowCollection** out) {
  DOCMODEL_CALL("nsIDOMWindow::GetFrames");
  if (!out) return NS_ERROR_NULL_POINTER;
  std::vector<nsCOMPtr<nsIDOMWindow>> windows;
  for (element_t* e : document_->elements_by_tag(*document_, u"*")) {
    if (e->tag_kind() != tag_kind_t::frame && e->tag_kind() != tag_kind_t::iframe) continue;
    if (document_t* d = e->content_document()) windows.emplace_back(static_cast<nsIDOMWindow*>(&d->window()));
  }
  auto* c = new window_collection_t(page_, std::move(windows));
  *out = c;
  c->AddRef();
  return NS_OK;
}

nsresult window_t::GetScrollX(PRInt32* out) {
  DOCMODEL_CALL("nsIDOMWindow::GetScrollX");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = document_->scroll_x();
  return NS_OK;
}

nsresult window_t::GetScrollY(PRInt32* out) {
  DOCMODEL_CALL("nsIDOMWindow::GetScrollY");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = document_->scroll_y();
  return NS_OK;
}

nsresult window_t::GetName(nsAString& out) {
  DOCMODEL_CALL("nsIDOMWindow::GetName");
  element_t* host = document_->host();
  auto name = host ? host->attribute(u"name") : std::nullopt;
  return set_out(out, name ? std::u16string_view(*name) : std::u16string_view());
}

nsresult window_t::GetDocument(nsIDOMDocumentView** out) {
  DOCMODEL_CALL("nsIDOMAbstractView::GetDocument");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = static_cast<nsIDOMDocumentView*>(document_);
  (*out)->AddRef();
  return NS_OK;
}

nsresult window_t::GetInterface(const nsIID& iid, void** result) {
  DOCMODEL_CALL("nsIInterfaceRequestor::GetInterface");
  if (!result) return NS_ERROR_NULL_POINTER;
  if (iid == nsIDOMWindowUtils::kIID) {
    auto* u = new window_utils_t(page_, this);
    *result = static_cast<nsIDOMWindowUtils*>(u);
    u->AddRef();
    return NS_OK;
  }
  return QueryInterface(iid, result);
}

window_collection_t::window_collection_t(page_core_t* page, std::vector<nsCOMPtr<nsIDOMWindow>> windows)
    : object_t(page), windows_(std::move(windows)) {}

nsresult window_collection_t::QueryInterface(const nsIID& iid, void** result) {
  return xpcom::query_single<nsIDOMWindowCollection>(this, iid, result);
}

nsresult window_collection_t::GetLength(PRUint32* out) {
  DOCMODEL_CALL("nsIDOMWindowCollection::GetLength");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = PRUint32(windows_.size());
  return NS_OK;
}

nsresult window_collection_t::Item(PRUint32 index, nsIDOMWindow** out) {
  DOCMODEL_CALL("nsIDOMWindowCollection::Item");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = index < windows_.size() ? windows_[index].get() : nullptr;
  if (*out) (*out)->AddRef();
  return NS_OK;
}

window_utils_t::window_utils_t(page_core_t* page, window_t* window)
    : object_t(page), window_(static_cast<nsIDOMWindow*>(window)), raw_(window) {}

nsresult window_utils_t::QueryInterface(const nsIID& iid, void** result) {
  return xpcom::query_single<nsIDOMWindowUtils>(this, iid, result);
}

nsresult window_utils_t::GetScreenPixelsPerCSSPixel(float* out) {
  DOCMODEL_CALL("nsIDOMWindowUtils::GetScreenPixelsPerCSSPixel");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = raw_->document().scale();
  return NS_OK;
}

}  // namespace docmodel
