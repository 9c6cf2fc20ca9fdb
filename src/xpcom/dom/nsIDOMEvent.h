// An event created by a document and dispatched to a target.
#pragma once

#include "xpcom/nsISupports.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMEvent : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{0E4B5539-64A9-4A4A-BCA2-53D0A82CA610}");

  NS_IMETHOD GetType(nsAString& type) = 0;
  NS_IMETHOD InitEvent(const nsAString& type, PRBool can_bubble, PRBool cancelable) = 0;

 protected:
  ~nsIDOMEvent() = default;
};
