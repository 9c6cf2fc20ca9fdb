// Utilities of a window, reached through its nsIInterfaceRequestor.
#pragma once

#include "xpcom/nsISupports.h"

class nsIDOMWindowUtils : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{6A60FDE5-A00A-4732-BBEA-2787C174C04F}");

  // 1.0 at no zoom.
  NS_IMETHOD GetScreenPixelsPerCSSPixel(float* scale) = 0;

 protected:
  ~nsIDOMWindowUtils() = default;
};
