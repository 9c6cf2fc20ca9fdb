// Layout and markup of an HTML element: offsets in CSS pixels along the offset-parent chain,
// and the inner markup. The engine changed this interface's identifier between versions
// 1.8, 1.9 and 1.9.1 while keeping the methods the page code uses, so it is declared once
// per version; an element answers the identifiers of the versions it implements.
#pragma once

#include "xpcom/nsISupports.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMElement;

namespace xpcom::detail {
template <int Version>
struct nshtml_iid;
template <>
struct nshtml_iid<180> {
  static constexpr nsIID value = NS_IID("{DA83B2EC-8264-4410-8496-ADA3ACD2AE42}");
};
template <>
struct nshtml_iid<190> {
  static constexpr nsIID value = NS_IID("{EAC0A4EE-2E4F-403C-9B77-5CF32CFB42F7}");
};
template <>
struct nshtml_iid<191> {
  static constexpr nsIID value = NS_IID("{7F142F9A-FBA7-4949-93D6-CF08A974AC51}");
};
}  // namespace xpcom::detail

template <int Version>
class nsIDOMNSHTMLElementV : public nsISupports {
 public:
  static constexpr int kVersion = Version;
  static constexpr nsIID kIID = xpcom::detail::nshtml_iid<Version>::value;

  NS_IMETHOD GetOffsetTop(PRInt32* value) = 0;
  NS_IMETHOD GetOffsetLeft(PRInt32* value) = 0;
  NS_IMETHOD GetOffsetWidth(PRInt32* value) = 0;
  NS_IMETHOD GetOffsetHeight(PRInt32* value) = 0;
  // Null at the top of a document.
  NS_IMETHOD GetOffsetParent(nsIDOMElement** parent) = 0;
  NS_IMETHOD GetInnerHTML(nsAString& markup) = 0;

 protected:
  ~nsIDOMNSHTMLElementV() = default;
};

using nsIDOMNSHTMLElement_1_8 = nsIDOMNSHTMLElementV<180>;
using nsIDOMNSHTMLElement_1_9 = nsIDOMNSHTMLElementV<190>;
using nsIDOMNSHTMLElement_1_9_1 = nsIDOMNSHTMLElementV<191>;
