// Compiles every interface declaration once, so that a mistake in one shows up in this
// library's own build rather than in the first user's.
#include "xpcom/dom/dom.h"
