// Anonymous content of bound elements (the inner input of a XUL text box). Its identifier
// differs between engine versions 1.8 and 1.9, so it is declared once per version.
#pragma once

#include "xpcom/nsISupports.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMElement;

namespace xpcom::detail {
template <int Version>
struct xbl_iid;
template <>
struct xbl_iid<180> {
  static constexpr nsIID value = NS_IID("{C7C0AE9B-A0BA-4F4E-9F2C-C18DEB62EE8B}");
};
template <>
struct xbl_iid<190> {
  static constexpr nsIID value = NS_IID("{1A38762B-4DA5-4F61-80FB-9317E198CB92}");
};
}  // namespace xpcom::detail

template <int Version>
class nsIDOMDocumentXBLV : public nsISupports {
 public:
  static constexpr int kVersion = Version;
  static constexpr nsIID kIID = xpcom::detail::xbl_iid<Version>::value;

  // The anonymous descendant of element whose attribute `name` has the value `value`; null
  // when there is none.
  NS_IMETHOD GetAnonymousElementByAttribute(nsIDOMElement* element, const nsAString& name,
                                            const nsAString& value, nsIDOMElement** result) = 0;

 protected:
  ~nsIDOMDocumentXBLV() = default;
};

using nsIDOMDocumentXBL_1_8 = nsIDOMDocumentXBLV<180>;
using nsIDOMDocumentXBL_1_9 = nsIDOMDocumentXBLV<190>;
