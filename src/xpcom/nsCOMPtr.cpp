/*
 * Decides whether two interface pointers lead to the same object by comparing their nsISupports
 * views.
 */
#include "xpcom/nsCOMPtr.h"

bool SameCOMIdentity(nsISupports* a, nsISupports* b) noexcept {
  if (!a || !b) return a == b;
  nsCOMPtr<nsISupports> ia = do_QueryInterface(a);
  nsCOMPtr<nsISupports> ib = do_QueryInterface(b);
  // If both queries fail, the two pointers count as different.
  return ia && ia.get() == ib.get();
}
