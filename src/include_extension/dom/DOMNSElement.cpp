#include "include_extension/dom/DOMNSElement.h"

#include <cmath>
#include <limits>

#include "include_extension/dom/Utils.h"
#include "tracecore/trace.h"
#include "xpcom/nsCOMPtr.h"

QV_TRACE_SOURCE("include_extension/DOMNSElement.cpp");

namespace qvext::dom {

namespace {

// Truncates toward zero; values an int cannot hold are clamped (a float from a page may be
// anything, and converting an out-of-range float is undefined).
std::int32_t to_pixels(double v) noexcept {
  if (std::isnan(v)) return 0;
  constexpr double lo = double(std::numeric_limits<std::int32_t>::min());
  constexpr double hi = double(std::numeric_limits<std::int32_t>::max());
  if (v <= lo) return std::numeric_limits<std::int32_t>::min();
  if (v >= hi) return std::numeric_limits<std::int32_t>::max();
  return std::int32_t(std::trunc(v));
}

}  // namespace

nsresult CDOMWindowUtilsImpl::getScreenPixelsPerCSSPixel(nsIDOMWindow* window, float& scale) {
  QV_SCOPE("CDOMWindowUtilsImpl::getScreenPixelsPerCSSPixel");
  nsCOMPtr<nsIInterfaceRequestor> requestor = do_QueryInterface(window);
  NS_RETURN_IF_NULL(requestor);
  nsCOMPtr<nsIDOMWindowUtils> utils;
  NS_RETURN_IF_FAILED(requestor->GetInterface(nsIDOMWindowUtils::kIID, getter_AddRefs(utils)));
  NS_RETURN_IF_NULL(utils);
  float value = 0;
  NS_RETURN_IF_FAILED(utils->GetScreenPixelsPerCSSPixel(&value));
  // A zoom of zero, below zero or not a number would collapse or flip every rectangle.
  if (!(value > 0) || !std::isfinite(value)) return NSBOOLPTR(value > 0 && std::isfinite(value));
  QV_TRACE("%f", double(value));
  scale = value;
  return NS_OK;
}

nsresult CDOMNSElementImpl::getBoundingClientRect(nsISupports* element, dom_rect_t& rect) {
  QV_SCOPE("CDOMNSElementImpl::getBoundingClientRect");
  nsCOMPtr<nsIDOMNSElement> cpnselement = do_QueryInterface(element);
  NS_RETURN_IF_NULL(cpnselement);
  nsCOMPtr<nsIDOMClientRect> cprect;
  if (NS_FAILED(NSOK(cpnselement->GetBoundingClientRect(getter_AddRefs(cprect)))) || NS_FAILED(NSPTR(cprect)))
    return E_POINTER;
  // A side that cannot be read is traced and stays 0: the rectangle is still worth returning.
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  NSOK_IGNORED(cprect->GetLeft(&left));
  NSOK_IGNORED(cprect->GetTop(&top));
  NSOK_IGNORED(cprect->GetRight(&right));
  NSOK_IGNORED(cprect->GetBottom(&bottom));

  float scale = 1.0f;
  nsCOMPtr<nsIDOMNode> node = do_QueryInterface(element);
  nsCOMPtr<nsIDOMDocument> document;
  nsCOMPtr<nsIDOMWindow> window;
  if (node && NS_SUCCEEDED(NSOK(node->GetOwnerDocument(getter_AddRefs(document)))) && document &&
      NS_SUCCEEDED(GetDocumentWindow(document, getter_AddRefs(window))) && window) {
    // Without a zoom factor (the failure is traced) the rectangle is given unscaled.
    static_cast<void>(CDOMWindowUtilsImpl::getScreenPixelsPerCSSPixel(window, scale));
  }
  rect.left = to_pixels(double(left) * scale);
  rect.top = to_pixels(double(top) * scale);
  rect.right = to_pixels(double(right) * scale);
  rect.bottom = to_pixels(double(bottom) * scale);
  QV_TRACE("(%d, %d)-(%d, %d)", rect.left, rect.top, rect.right, rect.bottom);
  return NS_OK;
}

}  // namespace qvext::dom
