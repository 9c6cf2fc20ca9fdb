// Something events can be dispatched to.
#pragma once

#include "xpcom/nsISupports.h"

class nsIDOMEvent;

class nsIDOMEventTarget : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{D7E0D51A-6EC0-4950-A4B4-6897F1A35D0F}");

  // *result is false when a handler cancelled the event.
  NS_IMETHOD DispatchEvent(nsIDOMEvent* event, PRBool* result) = 0;

 protected:
  ~nsIDOMEventTarget() = default;
};
