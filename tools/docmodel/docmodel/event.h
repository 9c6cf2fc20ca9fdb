// An event made by a document's CreateEvent. Keyboard events answer nsIDOMKeyEvent.
#pragma once

#include <string>

#include "docmodel/action.h"
#include "docmodel/object.h"
#include "xpcom/dom/nsIDOMAbstractView.h"
#include "xpcom/dom/nsIDOMKeyEvent.h"
#include "xpcom/nsCOMPtr.h"

namespace docmodel {

// The identifier under which a model event answers with itself.
constexpr nsIID kModelEventIID = NS_IID("{9A3F6E21-7C4B-4D58-A1E0-3B2C5D7F9E64}");

class event_t final : public nsIDOMKeyEvent, public object_t {
 public:
  event_t(page_core_t* page, std::u16string interface_name, bool keyboard);
  std::uint32_t call_serial() const noexcept { return 0; }

  const std::u16string& type() const noexcept { return type_; }
  const key_event_fields_t& fields() const noexcept { return fields_; }

  DOCMODEL_COUNTED
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;
  NS_IMETHOD GetType(nsAString& out) override;
  NS_IMETHOD InitEvent(const nsAString& type, PRBool can_bubble, PRBool cancelable) override;
  NS_IMETHOD GetKeyCode(PRUint32* out) override;
  NS_IMETHOD GetCharCode(PRUint32* out) override;
  NS_IMETHOD InitKeyEvent(const nsAString& type, PRBool can_bubble, PRBool cancelable, nsIDOMAbstractView* view,
                          PRBool ctrl, PRBool alt, PRBool shift, PRBool meta, PRUint32 key_code,
                          PRUint32 char_code) override;

 private:
  std::u16string interface_name_;
  bool keyboard_;
  std::u16string type_;
  key_event_fields_t fields_;
  nsCOMPtr<nsIDOMAbstractView> view_;
};

// The model event behind an event pointer; null for others.
event_t* event_of(nsIDOMEvent* event) noexcept;

}  // namespace docmodel
