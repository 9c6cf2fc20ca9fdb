/*
 * Implements element visibility, rectangle and inner markup over several versions of the HTML
 * layout interface. abs_element<NSI> holds the algorithms for one interface: visibility from the
 * offset sizes, a document rectangle found by walking offset parents and hosting frames with
 * 64-bit sums, and a window rectangle that subtracts the owner window's scroll position.
 * CDOMNSHTMLElement wraps one element in one adapter per version and asks them through
 * first_answer, which stops at the first status other than E_POINTER. getRect asks the
 * bounding-rectangle adapter before the offset-based ones.
 */
#include "include_extension/dom/DOMNSHTMLElement.h"

#include "tracecore/levels.h"
#include "include_extension/dom/Utils.h"
#include "tracecore/trace.h"
#include "xpcom/ns_string.h"

QV_TRACE_SOURCE("include_extension/DOMNSHTMLElement.cpp");

namespace qvext::dom {

namespace {

// The two tag names the frame walk looks for, made once.
const xpcom::ns_string_t& frame_tag() {
  // Function-local statics are built on first use, so no string is constructed at load time.
  static const xpcom::ns_string_t tag(u"frame");
  return tag;
}
const xpcom::ns_string_t& iframe_tag() {
  static const xpcom::ns_string_t tag(u"iframe");
  return tag;
}

// A rectangle summed in 64 bits: 4,096 offsets of a hostile page each near the 32-bit limit
// stay far inside this range, and the result is clamped once, when it is handed out.
struct wide_rect_t {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  explicit wide_rect_t(const dom_rect_t& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
  // Both horizontal edges move by x and both vertical edges by y, so the width and height are
  // kept.
  void shift(std::int64_t x, std::int64_t y) {
    left += x;
    right += x;
    top += y;
    bottom += y;
  }
  // Each coordinate is clamped on its own: left = INT32_MAX - 10 and right = INT32_MAX + 50 give
  // left INT32_MAX - 10 and right INT32_MAX, so a clamped rectangle can come out narrower.
  dom_rect_t clamped() const {
    return dom_rect_t{clamp_coordinate(left), clamp_coordinate(top), clamp_coordinate(right),
                      clamp_coordinate(bottom)};
  }
};

// A size the element failed to give is traced with what the call left in it, then counts as 0.
nsresult checked_size(const char* what, PRInt32& value, nsresult rv) {
  // The value is traced before it is zeroed, so the trace shows what the failed getter left
  // behind.
  if (NS_FAILED(rv)) {
    if (tracecore::on()) {
      char text[64];
      std::snprintf(text, sizeof text, "%s = %d, ns = %08X", what, int(value), unsigned(rv));
      tracecore::error(text, rv);
    }
    value = 0;
  }
  return rv;
}

template <class NSI>
nsresult read_size(NSI* ns, PRInt32& width, PRInt32& height, bool height_only_if_wide) {
  nsresult rv = checked_size("getwidth", width, ns->GetOffsetWidth(&width));
  // With height_only_if_wide and a width of 0 (read, or forced by a failure), the height is not
  // read and keeps the caller's value; the width's status is returned.
  if (height_only_if_wide && width == 0) return rv;
  nsresult hrv = checked_size("getheight", height, ns->GetOffsetHeight(&height));
  // A failed height status wins over the width status; when both succeed the result is NS_OK.
  return NS_FAILED(hrv) ? hrv : rv;
}

// The frame or iframe element of `parent` that shows `document`, or null.
nsCOMPtr<nsISupports> hosting_frame(nsIDOMDocument* parent, nsIDOMDocument* document) {
  // Pass 0 searches frame elements and pass 1 iframe elements; a list that cannot be had only
  // skips its own pass.
  for (int pass = 0; pass < 2; ++pass) {
    nsCOMPtr<nsIDOMNodeList> list;
    if (NS_FAILED(NSOK(parent->GetElementsByTagName(pass == 0 ? frame_tag() : iframe_tag(), getter_AddRefs(list)))) ||
        NS_FAILED(NSPTR(list)))
      continue;
    PRUint32 count = 0;
    if (NS_FAILED(NSOK(list->GetLength(&count)))) continue;
    for (PRUint32 i = 0; i < count; ++i) {
      nsCOMPtr<nsIDOMNode> item;
      if (NS_FAILED(NSOK(list->Item(i, getter_AddRefs(item)))) || !item) continue;
      nsCOMPtr<nsIDOMDocument> content;
      if (pass == 0) {
        nsCOMPtr<nsIDOMHTMLFrameElement> frame = do_QueryInterface(item);
        if (NS_FAILED(NSPTR(frame)) || NS_FAILED(NSOK(frame->GetContentDocument(getter_AddRefs(content))))) continue;
      } else {
        nsCOMPtr<nsIDOMHTMLIFrameElement> iframe = do_QueryInterface(item);
        if (NS_FAILED(NSPTR(iframe)) || NS_FAILED(NSOK(iframe->GetContentDocument(getter_AddRefs(content))))) continue;
      }
      // Documents are compared by COM identity, because the same document may come back through
      // different interface pointers.
      if (content && SameCOMIdentity(content, document)) return nsCOMPtr<nsISupports>(do_QueryInterface(item));
    }
  }
  return nullptr;
}

}  // namespace

template <class NSI>
nsresult abs_element<NSI>::getVisibility(nsISupports* element, bool& visible) {
  nsCOMPtr<NSI> cpnshtml = do_QueryInterface(element);
  // A missing interface ends the call here, before visible is written.
  NS_RETURN_IF_NULL(cpnshtml);
  PRInt32 width = 0, height = 0;
  nsresult rv = read_size(cpnshtml.get(), width, height, true);
  // Only a nonzero width and a nonzero height count as visible; a size that failed to read counts
  // as 0, so a failure reads as hidden.
  visible = width != 0 && height != 0;
  if (!visible && tracecore::on()) {
    QV_SCOPE("abs_element::getVisibility");
    QV_TRACE(QV_LEVEL(02) "rb_ = %d, rv = %d, %s", int(visible), int(rv), describeNodeUtf8(element).c_str());
  }
  return rv;
}

template <class NSI>
nsresult abs_element<NSI>::getRect(nsISupports* element, dom_rect_t& rect) {
  nsCOMPtr<NSI> cpnshtml = do_QueryInterface(element);
  NS_RETURN_IF_NULL(cpnshtml);
  PRInt32 width = 0, height = 0;
  // A size that cannot be read is traced and counts as 0, which the check below rejects.
  static_cast<void>(read_size(cpnshtml.get(), width, height, false));
  // Zero in either dimension, including a size that failed to read, refuses the element before any
  // walk.
  if (width == 0 || height == 0) {
    if (tracecore::on()) {
      char text[64];
      std::snprintf(text, sizeof text, "width = %d, height = %d", int(width), int(height));
      tracecore::error(text, E_UNEXPECTED);
    }
    return E_UNEXPECTED;
  }
  QV_SCOPE("abs_element::getRect");
  // The walk starts from a rectangle at the origin with the element's size, so adding the offsets
  // gives the edges: width 100, height 20 and offsets summing to (30, 40) give (30, 40)-(130, 60).
  dom_rect_t placed{0, 0, width, height};
  // The walk's status is what getRect returns; the rectangle it handed over is used even when that
  // status is E_UNEXPECTED.
  nsresult rv = getDocumentRect(element, placed);
  wide_rect_t r(placed);
  nsCOMPtr<nsIDOMNode> node = do_QueryInterface(element);
  nsCOMPtr<nsIDOMDocument> document;
  nsCOMPtr<nsIDOMWindow> window;
  if (node && NS_SUCCEEDED(NSOK(node->GetOwnerDocument(getter_AddRefs(document)))) && document &&
      NS_SUCCEEDED(GetDocumentWindow(document, getter_AddRefs(window))) && window) {
    PRInt32 x = 0, y = 0;
    if (NS_SUCCEEDED(NSOK(window->GetScrollX(&x))) && NS_SUCCEEDED(NSOK(window->GetScrollY(&y)))) {
      // The scroll is subtracted only when both axes read: a rectangle at (30, 40) in a window
      // scrolled by (0, 25) becomes (30, 15).
      r.shift(-std::int64_t(x), -std::int64_t(y));
      QV_TRACE("scroll = (%d, %d)", int(x), int(y));
    }
  }
  const dom_rect_t out = r.clamped();
  QV_TRACE("(%d, %d)-(%d, %d)", out.left, out.top, out.right, out.bottom);
  rect = out;
  return rv;
}

template <class NSI>
nsresult abs_element<NSI>::getDocumentRect(nsISupports* element, dom_rect_t& rect) {
  QV_SCOPE("abs_element::getDocumentRect");
  // The guard below writes the clamped sum back in its destructor, so every return, including an
  // early one, hands over the offsets added so far.
  wide_rect_t sum(rect);
  // Every way out hands over the clamped sum of what was added so far.
  struct hand_over_t {
    wide_rect_t& sum;
    dom_rect_t& rect;
    ~hand_over_t() { rect = sum.clamped(); }
  } hand_over{sum, rect};
  nsCOMPtr<nsISupports> current = element;
  for (int step = 0; step < kMaxWalk; ++step) {
    nsCOMPtr<NSI> cpnshtml = do_QueryInterface(current);
    // A missing interface is an error only for the element itself; later in the walk it just ends
    // the sum with NS_OK.
    if (const nsresult rv = NSPTR(cpnshtml); NS_FAILED(rv)) return step == 0 ? rv : NS_OK;
    PRInt32 left = 0, top = 0;
    // An unreadable offset ends the walk with NS_OK and with only what was summed before this
    // element.
    if (NS_FAILED(NSOK(cpnshtml->GetOffsetLeft(&left))) || NS_FAILED(NSOK(cpnshtml->GetOffsetTop(&top)))) return NS_OK;
    sum.shift(left, top);

    nsCOMPtr<nsIDOMElement> parent;
    // A failed read is traced like every DOM failure; the element then counts as the top of
    // its document, as when it has no offset parent.
    if (NS_SUCCEEDED(NSOK(cpnshtml->GetOffsetParent(getter_AddRefs(parent)))) && parent) {
      // The offset parent becomes the next element, and its own offsets are added on the next
      // step.
      current = nsCOMPtr<nsISupports>(do_QueryInterface(parent));
      continue;
    }
    // The top of a document: go on from the frame element that shows it, if any.
    nsCOMPtr<nsIDOMNode> node = do_QueryInterface(current);
    nsCOMPtr<nsIDOMDocument> document;
    nsCOMPtr<nsIDOMWindow> window, parent_window;
    nsCOMPtr<nsIDOMDocument> parent_document;
    if (NS_FAILED(NSPTR(node)) || NS_FAILED(NSOK(node->GetOwnerDocument(getter_AddRefs(document)))) ||
        NS_FAILED(NSPTR(document)) || NS_FAILED(GetDocumentWindow(document, getter_AddRefs(window))) ||
        NS_FAILED(NSOK(window->GetParent(getter_AddRefs(parent_window)))) || NS_FAILED(NSPTR(parent_window)))
      return NS_OK;
    // A window whose parent is itself is the top window, so the walk is finished.
    if (SameCOMIdentity(parent_window, window)) return NS_OK;  // the top window
    if (NS_FAILED(NSOK(parent_window->GetDocument(getter_AddRefs(parent_document)))) ||
        NS_FAILED(NSPTR(parent_document)))
      return NS_OK;
    // The frame element's offsets inside the parent document are added next, carrying the sum
    // across the frame boundary.
    nsCOMPtr<nsISupports> frame = hosting_frame(parent_document, document);
    if (!frame) return NS_OK;
    current = frame;
  }
  // Reached only after kMaxWalk steps, counting offset parents and frame hops together.
  QV_TRACE_ERROR("abs_element::getDocumentRect: offset chain too long, walk cut", E_UNEXPECTED);
  return E_UNEXPECTED;
}

template <class NSI>
nsresult abs_element<NSI>::getInnerHTML(nsISupports* element, std::u16string& markup) {
  nsCOMPtr<NSI> cpnshtml = do_QueryInterface(element);
  NS_RETURN_IF_NULL(cpnshtml);
  xpcom::ns_string_t text;
  NS_RETURN_IF_FAILED(cpnshtml->GetInnerHTML(text));
  markup = text.u16();
  return NS_OK;
}

// Explicit instantiations for the three offset-based interface versions that the adapters use.
template class abs_element<nsIDOMNSHTMLElement_1_8>;
template class abs_element<nsIDOMNSHTMLElement_1_9>;
template class abs_element<nsIDOMNSHTMLElement_1_9_1>;

template <>
const char* CDOMNSHTMLElement::gecko18::name() noexcept {
  return "gecko18";
}
template <>
const char* CDOMNSHTMLElement::gecko19::name() noexcept {
  return "gecko19";
}
template <>
const char* CDOMNSHTMLElement::gecko191::name() noexcept {
  return "gecko191";
}

namespace {

// Asks each adapter in turn until one answers with something other than E_POINTER.
template <class Op, class... Adapters>
nsresult first_answer(const char* operation, Op&& op, Adapters&... adapters) {
  // Stays E_POINTER when every adapter is skipped or answers E_POINTER.
  nsresult rv = E_POINTER;
  auto try_one = [&](auto& adapter) {
    // An adapter without an element is traced and skipped without calling op.
    if (!adapter.m_cpdomelement) {
      if (tracecore::on()) {
        char text[96];
        std::snprintf(text, sizeof text, "%s::%s m_cpdomelement is NULL", adapter.name(), operation);
        tracecore::error(text, E_POINTER);
      }
      return false;
    }
    rv = op(adapter);
    return rv != E_POINTER;
  };
  // The fold over || asks the adapters left to right and stops at the first try_one that returns
  // true, which is the first answer other than E_POINTER.
  if ((try_one(adapters) || ...)) return rv;
  return E_POINTER;
}

}  // namespace

CDOMNSHTMLElement::CDOMNSHTMLElement(nsISupports* element)
    : m_gecko18(element), m_gecko19(element), m_gecko191(element), m_gecko192(element) {}

nsresult CDOMNSHTMLElement::getVisibility(bool& visible) {
  return first_answer(
      "getVisibility", [&](auto& a) { return a.getVisibility(visible); }, m_gecko18, m_gecko19, m_gecko191);
}

nsresult CDOMNSHTMLElement::visibility_of(nsISupports* element, bool& visible) {
  // Without an element every adapter reports its missing element: leave that to the adapters.
  if (!element) return CDOMNSHTMLElement(element).getVisibility(visible);
  // Same order as getVisibility, calling the static algorithms directly instead of building
  // adapters.
  nsresult rv = abs_element<nsIDOMNSHTMLElement_1_8>::getVisibility(element, visible);
  if (rv != E_POINTER) return rv;
  rv = abs_element<nsIDOMNSHTMLElement_1_9>::getVisibility(element, visible);
  if (rv != E_POINTER) return rv;
  rv = abs_element<nsIDOMNSHTMLElement_1_9_1>::getVisibility(element, visible);
  return rv != E_POINTER ? rv : E_POINTER;
}

nsresult CDOMNSHTMLElement::getRect(dom_rect_t& rect) {
  // The bounding client rectangle is asked first; only its E_POINTER falls back to the
  // offset-based adapters, and any other status is returned.
  if (m_gecko192.m_cpdomelement) {
    nsresult rv = m_gecko192.getBoundingClientRect(rect);
    if (rv != E_POINTER) return rv;
  } else {
    // A missing element is traced here, and the fallback still runs, where each offset adapter
    // traces it too.
    QV_TRACE_ERROR("gecko192::getBoundingClientRect m_cpdomelement is NULL", E_POINTER);
  }
  return first_answer(
      "getRect", [&](auto& a) { return a.getRect(rect); }, m_gecko18, m_gecko19, m_gecko191);
}

nsresult CDOMNSHTMLElement::getInnerHTML(std::u16string& markup) {
  return first_answer(
      "getInnerHTML", [&](auto& a) { return a.getInnerHTML(markup); }, m_gecko18, m_gecko19, m_gecko191);
}

}  // namespace qvext::dom
