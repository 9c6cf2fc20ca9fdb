// A rectangle in CSS pixels relative to the viewport.
#pragma once

#include "xpcom/nsISupports.h"

// Each getter writes one float through its out pointer and returns its status as an nsresult.
class nsIDOMClientRect : public nsISupports {
 public:
  // The identifier a caller passes to QueryInterface to get this interface from any nsISupports.
  static constexpr nsIID kIID = NS_IID("{F0433634-9815-4D8A-9562-A833C4CADE66}");

  NS_IMETHOD GetLeft(float* value) = 0;
  NS_IMETHOD GetTop(float* value) = 0;
  NS_IMETHOD GetRight(float* value) = 0;
  NS_IMETHOD GetBottom(float* value) = 0;
  NS_IMETHOD GetWidth(float* value) = 0;
  NS_IMETHOD GetHeight(float* value) = 0;

 protected:
  // The protected destructor forbids deleting through this interface; lifetime goes through
  // nsISupports reference counting.
  ~nsIDOMClientRect() = default;
};
