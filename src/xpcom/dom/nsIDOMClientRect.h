// A rectangle in CSS pixels relative to the viewport.
#pragma once

#include "xpcom/nsISupports.h"

class nsIDOMClientRect : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{F0433634-9815-4D8A-9562-A833C4CADE66}");

  virtual nsresult GetLeft(float* value) = 0;
  virtual nsresult GetTop(float* value) = 0;
  virtual nsresult GetRight(float* value) = 0;
  virtual nsresult GetBottom(float* value) = 0;
  virtual nsresult GetWidth(float* value) = 0;
  virtual nsresult GetHeight(float* value) = 0;

 protected:
  ~nsIDOMClientRect() = default;
};
