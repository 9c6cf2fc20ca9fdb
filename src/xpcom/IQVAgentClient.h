// The scriptable interface that the browser extension calls, one instance per browser window,
// with the component's class and contract identifiers. The method order is the table of
// methods the host calls through: slots 0-2 are nsISupports, then Initialize (3) to
// QuickLinkToProfileLink (13). Never reorder, insert or remove a method.
//
// Every method returns NS_OK; outcomes reach the caller only through the out arguments, which
// a method that has nothing to say leaves exactly as the caller set them.
#pragma once

#include "xpcom/nsISupports.h"
#include "xpcom/nsStringAPI.h"
#include "xpcom/nscore.h"

class IQVAgentClient : public nsISupports {
 public:
  static constexpr nsIID kIID = NS_IID("{51639EE8-DDF5-4707-BC4A-EF93FA7030C9}");

  // slot 3: the browser window starts; finds the browser window and the Agent.
  NS_IMETHOD Initialize(PRUint32 reserved) = 0;
  // slot 4: the browser window ends.
  NS_IMETHOD Uninitialize(PRUint32 reserved) = 0;
  // slot 5: a page document has loaded.
  NS_IMETHOD OnLoad(nsISupports* browser, nsISupports* document, PRUint32 reserved) = 0;
  // slot 6: a page document unloads.
  NS_IMETHOD OnUnload(nsISupports* browser, nsISupports* document, PRUint32 reserved) = 0;
  // slot 7: a document becomes the active one (its tab is selected).
  NS_IMETHOD OnActivate(nsISupports* browser, nsISupports* document, PRUint32 reserved) = 0;
  // slot 8: the active document stops being active.
  NS_IMETHOD OnDeactivate(PRUint32 reserved) = 0;
  // slot 9: strips a profile link from an address; found receives 0 or 1.
  NS_IMETHOD OnProfileLink(nsISupports* document, PRUint32 reserved, const nsAString& uri_in,
                           nsAString& uri_out, PRInt32* found) = 0;
  // slot 10: a popup window's document (an authentication prompt) has loaded; opener_uri is
  // the address of the page that opened it.
  NS_IMETHOD OnWindowLoad(nsISupports* browser, nsISupports* document, const nsAString& opener_uri,
                          PRBool* handled) = 0;
  // slot 11: a popup window's document unloads.
  NS_IMETHOD OnWindowUnload(nsISupports* browser, nsISupports* document, PRUint32 reserved,
                            PRBool* handled) = 0;
  // slot 12: the page's DOM changed under element; has_controls tells whether its document
  // holds form controls worth looking at again.
  NS_IMETHOD OnDOMNodeModified(nsISupports* element, PRBool* has_controls) = 0;
  // slot 13: turns a quick-link address into a site address with the profile link.
  NS_IMETHOD QuickLinkToProfileLink(const nsAString& uri_in, nsAString& uri_out) = 0;

 protected:
  ~IQVAgentClient() = default;
};

namespace qvagentclient {

// The component's class identifier and contract identifier, and the name it is registered
// under.
inline constexpr nsCID kClassID = NS_IID("{3F2C8C9A-01BF-4EBE-8A8F-2CDE64414BEB}");
inline constexpr const char* kContractID = "@corvantis.net/qvagentclient;1";
inline constexpr const char* kDescription = "qvffcli";
inline constexpr const char* kModuleName = "QVAgentClientModule";

}  // namespace qvagentclient
