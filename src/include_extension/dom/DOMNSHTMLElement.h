// Visibility, rectangle and markup of an element over every engine version.
//
// The layout interface of HTML elements changed its identifier between engine versions.
// CDOMNSHTMLElement holds one adapter per version (gecko18, gecko19, gecko191 over the offset
// properties, gecko192 over the bounding client rectangle) and asks them in order; an adapter
// whose interface the element does not answer returns E_POINTER and the next one is asked.
#pragma once

#include <cstdint>
#include <string>

#include "include_extension/dom/DOMNSElement.h"
#include "xpcom/dom/dom.h"
#include "xpcom/nsCOMPtr.h"

namespace qvext::dom {

// The geometry algorithms, written once over any version of the layout interface NSI.
template <class NSI>
class abs_element {
 public:
  // visible = offsetWidth != 0 and offsetHeight != 0 (the height is read only for a non-zero
  // width). Returns the status of the last call made; E_POINTER without NSI.
  static nsresult getVisibility(nsISupports* element, bool& visible);
  // The element's rectangle in the coordinates of the top document, less its own window's
  // scroll position. E_UNEXPECTED for an element of zero size.
  static nsresult getRect(nsISupports* element, dom_rect_t& rect);
  // Adds the offsets along the offset-parent chain and across the hosting frame elements up
  // to the top document. The walk is bounded: a cyclic or absurdly long chain ends it with a
  // trace line and E_UNEXPECTED. The sum is taken in 64 bits and each coordinate clamped to
  // the 32-bit range (clamp_coordinate), so offsets a page makes huge cannot wrap around.
  static nsresult getDocumentRect(nsISupports* element, dom_rect_t& rect);
  static nsresult getInnerHTML(nsISupports* element, std::u16string& markup);

  // Longest walk accepted (offset parents and frame hops together).
  static constexpr int kMaxWalk = 4096;
};

class CDOMNSHTMLElement {
 public:
  // One adapter over the layout interface of one engine version.
  template <class NSI>
  class adapter_t {
   public:
    explicit adapter_t(nsISupports* element) : m_cpdomelement(element) {}
    static const char* name() noexcept;
    nsresult getVisibility(bool& visible) { return abs_element<NSI>::getVisibility(m_cpdomelement, visible); }
    nsresult getRect(dom_rect_t& rect) { return abs_element<NSI>::getRect(m_cpdomelement, rect); }
    nsresult getInnerHTML(std::u16string& markup) { return abs_element<NSI>::getInnerHTML(m_cpdomelement, markup); }
    nsCOMPtr<nsISupports> m_cpdomelement;
  };
  using gecko18 = adapter_t<nsIDOMNSHTMLElement_1_8>;
  using gecko19 = adapter_t<nsIDOMNSHTMLElement_1_9>;
  using gecko191 = adapter_t<nsIDOMNSHTMLElement_1_9_1>;

  class gecko192 {
   public:
    explicit gecko192(nsISupports* element) : m_cpdomelement(element) {}
    static const char* name() noexcept { return "gecko192"; }
    nsresult getBoundingClientRect(dom_rect_t& rect) {
      return CDOMNSElementImpl::getBoundingClientRect(m_cpdomelement, rect);
    }
    nsCOMPtr<nsISupports> m_cpdomelement;
  };

  explicit CDOMNSHTMLElement(nsISupports* element);

  // The first answer other than E_POINTER from gecko18, gecko19, gecko191; E_POINTER when
  // none of them can answer.
  nsresult getVisibility(bool& visible);
  // The same answer and trace as CDOMNSHTMLElement(element).getVisibility(visible), without
  // building the four adapters: collection asks it of every control of a page.
  static nsresult visibility_of(nsISupports* element, bool& visible);
  // The same, asking gecko192's bounding rectangle first.
  nsresult getRect(dom_rect_t& rect);
  nsresult getInnerHTML(std::u16string& markup);

  gecko18 m_gecko18;
  gecko19 m_gecko19;
  gecko191 m_gecko191;
  gecko192 m_gecko192;
};

}  // namespace qvext::dom
