// A keyboard event.
#pragma once

#include "xpcom/dom/nsIDOMEvent.h"
#include "xpcom/nsStringAPI.h"

class nsIDOMAbstractView;

class nsIDOMKeyEvent : public nsIDOMEvent {
 public:
  static constexpr nsIID kIID = NS_IID("{F351CD4A-59D9-4E70-939A-E27227F279B4}");

  // The key code reported for the return key.
  enum : PRUint32 { DOM_VK_RETURN = 13 };

  NS_IMETHOD GetKeyCode(PRUint32* code) = 0;
  NS_IMETHOD GetCharCode(PRUint32* code) = 0;
  // Sets up a new event from its type, bubbling and cancel flags, view, modifier keys and codes,
  // in that argument order.
  NS_IMETHOD InitKeyEvent(const nsAString& type, PRBool can_bubble, PRBool cancelable, nsIDOMAbstractView* view,
                          PRBool ctrl, PRBool alt, PRBool shift, PRBool meta, PRUint32 key_code,
                          PRUint32 char_code) = 0;

 protected:
  // Protected, so the event is let go through Release and never deleted through this interface.
  ~nsIDOMKeyEvent() = default;
};
