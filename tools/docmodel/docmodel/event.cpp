/*
 * An event built for a document's CreateEvent that records what the code under test puts into it,
 * so the harness can read it back through type() and fields(). InitEvent sets the type and the
 * bubbling flags. InitKeyEvent sets those too, plus the view, modifiers and codes. QueryInterface
 * answers nsIDOMKeyEvent only when the event was made as a keyboard event. event_of uses the
 * private model identifier to get the event_t back from an nsIDOMEvent pointer.
 */
#include "docmodel/event.h"

#include "docmodel/page_core.h"
#include "xpcom/ns_string.h"

namespace docmodel {

event_t::event_t(page_core_t* page, std::u16string interface_name, bool keyboard)
    : object_t(page), interface_name_(std::move(interface_name)), keyboard_(keyboard) {}

event_t* event_of(nsIDOMEvent* event) noexcept {
  if (!event) return nullptr;
  void* p = nullptr;
  // Any event not made here fails this query, so event_of answers null for it instead of casting a
  // foreign object.
  if (event->QueryInterface(kModelEventIID, &p) != NS_OK) return nullptr;
  return static_cast<event_t*>(p);  // borrowed: no reference was added
}

nsresult event_t::QueryInterface(const nsIID& iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  // No AddRef here, unlike the public interfaces below; event_of depends on this to hand back a
  // borrowed pointer without leaking a reference on every call.
  if (iid == kModelEventIID) {
    *result = this;
    return NS_OK;
  }
  void* p = nullptr;
  if (iid == nsISupports::kIID || iid == nsIDOMEvent::kIID) p = static_cast<nsIDOMEvent*>(this);
  else if (iid == nsIDOMKeyEvent::kIID && keyboard_) p = static_cast<nsIDOMKeyEvent*>(this);
  *result = p;
  if (!p) return NS_ERROR_NO_INTERFACE;
  AddRef();
  return NS_OK;
}

nsresult event_t::GetType(nsAString& out) {
  DOCMODEL_CALL("nsIDOMEvent::GetType");
  // Before any Init call, type_ is empty, so GetType answers an empty string.
  return NS_StringSetData(out, type_.data(), std::uint32_t(type_.size()));
}

nsresult event_t::InitEvent(const nsAString& type, PRBool can_bubble, PRBool cancelable) {
  DOCMODEL_CALL("nsIDOMEvent::InitEvent");
  // The type is copied, because the caller's string need not outlive the call.
  type_ = std::u16string(xpcom::view_of(type));
  // InitEvent leaves the key codes, modifiers and view as they were.
  fields_.initialised = true;
  fields_.can_bubble = can_bubble != 0;
  fields_.cancelable = cancelable != 0;
  return NS_OK;
}

nsresult event_t::GetKeyCode(PRUint32* out) {
  DOCMODEL_CALL("nsIDOMKeyEvent::GetKeyCode");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = fields_.key_code;
  return NS_OK;
}

nsresult event_t::GetCharCode(PRUint32* out) {
  DOCMODEL_CALL("nsIDOMKeyEvent::GetCharCode");
  if (!out) return NS_ERROR_NULL_POINTER;
  *out = fields_.char_code;
  return NS_OK;
}

nsresult event_t::InitKeyEvent(const nsAString& type, PRBool can_bubble, PRBool cancelable, nsIDOMAbstractView* view,
                               PRBool ctrl, PRBool alt, PRBool shift, PRBool meta, PRUint32 key_code,
                               PRUint32 char_code) {
  DOCMODEL_CALL("nsIDOMKeyEvent::InitKeyEvent");
  type_ = std::u16string(xpcom::view_of(type));
  // The nsCOMPtr keeps a reference, so the view stays alive as long as the event does; has_view
  // records only whether one was given.
  view_ = view;
  fields_.initialised = true;
  fields_.can_bubble = can_bubble != 0;
  fields_.cancelable = cancelable != 0;
  fields_.has_view = view != nullptr;
  fields_.ctrl = ctrl != 0;
  fields_.alt = alt != 0;
  fields_.shift = shift != 0;
  fields_.meta = meta != 0;
  fields_.key_code = key_code;
  fields_.char_code = char_code;
  return NS_OK;
}

}  // namespace docmodel
