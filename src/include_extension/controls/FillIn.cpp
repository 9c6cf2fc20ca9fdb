#include "include_extension/controls/FillIn.h"

#include "include_extension/controls/text.h"
#include "include_extension/controls/categories.h"
#include "include_extension/dom/DOMNSHTMLElement.h"

QV_TRACE_SOURCE(QV_CONTROLS_TRACE_SOURCE);

namespace qvext::controls {

using qvext::dom::CDOMNSHTMLElement;
using qvext::dom::describeNodeUtf8;

using text::borrow;
using text::iequals;
using text::utf8;

namespace {

unsigned ptr32(const void* p) { return unsigned(reinterpret_cast<std::uintptr_t>(p)); }

const fill_item_t* findItem(const fill_profile_t& profile, const manifests::field& field) {
  for (const fill_item_t& item : profile.items)
    if (item.name == field.dbname && (item.index == -1 || item.index == field.accid)) return &item;
  return nullptr;
}

bool sameObject(nsISupports* a, nsISupports* b) {
  if (!a || !b) return false;
  nsCOMPtr<nsISupports> ia = do_QueryInterface(a);
  nsCOMPtr<nsISupports> ib = do_QueryInterface(b);
  return ia && ia == ib;
}

// The event factory of the document and the element as an event target, or null (traced with
// the name of the interface that is missing).
nsCOMPtr<nsIDOMDocumentEvent> eventFactory(nsIDOMDocument* document) {
  nsCOMPtr<nsIDOMDocumentEvent> cpdomdocevent = do_QueryInterface(document);
  if (!cpdomdocevent) QV_TRACE_ERROR("no cpdomdocevent", NS_ERROR_INVALID_POINTER);
  return cpdomdocevent;
}

nsCOMPtr<nsIDOMEventTarget> eventTarget(nsISupports* element) {
  nsCOMPtr<nsIDOMEventTarget> cpdomeventtarget = do_QueryInterface(element);
  if (!cpdomeventtarget) QV_TRACE_ERROR("no cpdomeventtarget", NS_ERROR_INVALID_POINTER);
  return cpdomeventtarget;
}

// Dispatches the events to the target in order, stopping at the first dispatch that fails.
template <std::size_t N>
nsresult dispatchAll(nsIDOMEventTarget* target, const nsCOMPtr<nsIDOMEvent> (&events)[N]) {
  nsresult rv = NS_OK;
  for (std::size_t i = 0; i < N && NS_SUCCEEDED(rv); ++i) {
    PRBool notCancelled = PR_TRUE;
    rv = NSOK(target->DispatchEvent(events[i], &notCancelled));
  }
  return rv;
}

// keydown, keypress and keyup of the Enter key, delivered to the target after focusing it.
nsresult sendEnter(nsIDOMDocument* document, nsIDOMHTMLInputElement* target) {
  nsCOMPtr<nsIDOMDocumentEvent> cpdomdocevent = eventFactory(document);
  if (!cpdomdocevent) return NS_ERROR_INVALID_POINTER;
  nsCOMPtr<nsIDOMDocumentView> cpdomdocview = do_QueryInterface(document);
  if (!cpdomdocview) {
    QV_TRACE_ERROR("no cpdomdocview", NS_ERROR_INVALID_POINTER);
    return NS_ERROR_INVALID_POINTER;
  }
  nsCOMPtr<nsIDOMAbstractView> cpdomaabsview;
  if (NS_FAILED(cpdomdocview->GetDefaultView(getter_AddRefs(cpdomaabsview))) || !cpdomaabsview) {
    QV_TRACE_ERROR("no cpdomaabsview", NS_ERROR_INVALID_POINTER);
    return NS_ERROR_INVALID_POINTER;
  }
  nsCOMPtr<nsIDOMEventTarget> cpdomeventtarget = eventTarget(target);
  if (!cpdomeventtarget) return NS_ERROR_INVALID_POINTER;

  static const char16_t* const kTypes[3] = {u"keydown", u"keypress", u"keyup"};
  nsCOMPtr<nsIDOMEvent> events[3];
  // All three events are made before any is sent: no key stroke at all rather than half of one.
  for (int i = 0; i < 3; ++i) {
    NS_RETURN_IF_FAILED(cpdomdocevent->CreateEvent(borrow(u"KeyboardEvent"), getter_AddRefs(events[i])));
    nsCOMPtr<nsIDOMKeyEvent> key = do_QueryInterface(events[i]);
    NS_RETURN_IF_NULL(key);
    NS_RETURN_IF_FAILED(key->InitKeyEvent(borrow(kTypes[i]), PR_TRUE, PR_TRUE, cpdomaabsview, PR_FALSE, PR_FALSE,
                                          PR_FALSE, PR_FALSE, nsIDOMKeyEvent::DOM_VK_RETURN, 0));
  }

  NSOK_IGNORED(target->Focus());  // a key stroke still reaches an element that refuses the focus
  const nsresult rv = dispatchAll(cpdomeventtarget, events);
  QV_TRACE_CAT(cat_fillin, "done with enter");
  return rv;
}

// input, then change: what typing leaves on a control once its value is in, bubbling and not
// cancelable. Pages that keep the values in their own state (framework-built ones) take them
// from these events and post that state, not what the fields show; others enable their submit
// control only once they have seen them.
nsresult sendValueEvents(nsISupports* element) {
  nsCOMPtr<nsIDOMNode> node = do_QueryInterface(element);
  nsCOMPtr<nsIDOMDocument> document;
  if (!node || NS_FAILED(node->GetOwnerDocument(getter_AddRefs(document))) || !document) {
    QV_TRACE_ERROR("no document for the value events", NS_ERROR_INVALID_POINTER);
    return NS_ERROR_INVALID_POINTER;
  }
  nsCOMPtr<nsIDOMDocumentEvent> cpdomdocevent = eventFactory(document);
  if (!cpdomdocevent) return NS_ERROR_INVALID_POINTER;
  nsCOMPtr<nsIDOMEventTarget> cpdomeventtarget = eventTarget(element);
  if (!cpdomeventtarget) return NS_ERROR_INVALID_POINTER;

  static const char16_t* const kTypes[2] = {u"input", u"change"};
  nsCOMPtr<nsIDOMEvent> events[2];
  for (int i = 0; i < 2; ++i) {
    NS_RETURN_IF_FAILED(cpdomdocevent->CreateEvent(borrow(u"HTMLEvents"), getter_AddRefs(events[i])));
    NS_RETURN_IF_NULL(events[i]);
    NS_RETURN_IF_FAILED(events[i]->InitEvent(borrow(kTypes[i]), PR_TRUE, PR_FALSE));
  }
  return dispatchAll(cpdomeventtarget, events);
}

// Clicks the form's submit control, or sends Enter to the target when none can be identified.
nsresult submit(nsIDOMHTMLInputElement* target) {
  nsCOMPtr<nsIDOMDocument> document;
  if (!target || NS_FAILED(target->GetOwnerDocument(getter_AddRefs(document))) || !document) {
    QV_TRACE_ERROR("no document to submit", NS_ERROR_INVALID_POINTER);
    return NS_ERROR_INVALID_POINTER;
  }
  nsCOMPtr<nsIDOMHTMLFormElement> cphtmlformelement;
  NSOK_IGNORED(target->GetForm(getter_AddRefs(cphtmlformelement)));  // without a form, Enter is sent

  nsCOMPtr<nsIDOMHTMLInputElement> cpdhieSubmit;
  std::u16string esSubmitType;  // the type of the last input that decided about the candidate
  nsCOMPtr<nsIDOMHTMLFormElement> cpdhfeSubmit;
  if (cphtmlformelement) {
    nsCOMPtr<nsIDOMNodeList> inputs;
    PRUint32 length = 0;
    if (NS_SUCCEEDED(NSOK(document->GetElementsByTagName(borrow(u"input"), getter_AddRefs(inputs)))) &&
        NS_SUCCEEDED(NSPTR(inputs)) && NS_SUCCEEDED(NSOK(inputs->GetLength(&length)))) {
      for (PRUint32 i = 0; i < length; ++i) {
        nsCOMPtr<nsIDOMNode> node;
        if (NS_FAILED(inputs->Item(i, getter_AddRefs(node))) || !node) continue;
        nsCOMPtr<nsIDOMHTMLInputElement> phtmlinputelement = do_QueryInterface(node);
        if (!phtmlinputelement) continue;
        nsCOMPtr<nsIDOMHTMLFormElement> form;
        if (NS_FAILED(phtmlinputelement->GetForm(getter_AddRefs(form))) || !sameObject(form, cphtmlformelement))
          continue;
        bool visible = false;
        if (NS_FAILED(CDOMNSHTMLElement(phtmlinputelement.get()).getVisibility(visible)) || !visible) continue;
        xpcom::ns_string_t typeText;
        if (NS_FAILED(NSOK(phtmlinputelement->GetType(typeText)))) continue;
        std::u16string_view type = typeText.view();
        if (tracecore::category_on(cat_fillin))
          tracecore::message(QV_LEVEL(02) "phtmlinputelement = 0x%X, cpdhieSubmit = %s, pdomnode = %s",
                             ptr32(phtmlinputelement.get()), utf8(esSubmitType).c_str(), describeNodeUtf8(node).c_str());
        if (iequals(type, u"submit") || iequals(type, u"image")) {
          if (!cpdhieSubmit || esSubmitType == u"button") {
            cpdhieSubmit = phtmlinputelement;
            esSubmitType = platform::ascii_lower(type);
            cpdhfeSubmit = form;
          }
        } else if (iequals(type, u"button")) {
          if (!cpdhieSubmit && esSubmitType.empty()) {
            cpdhieSubmit = phtmlinputelement;
            esSubmitType = u"button";
            cpdhfeSubmit = form;
          } else if (esSubmitType == u"button") {
            // Two plain buttons: no telling which one submits.
            cpdhieSubmit = nullptr;
            cpdhfeSubmit = nullptr;
          }
        }
      }
    }
    if (tracecore::category_on(cat_fillin)) {
      tracecore::message(QV_LEVEL(02) "cphtmlformelement = 0x%X, cpdhfeSubmit = 0x%X", ptr32(cphtmlformelement.get()),
                         ptr32(cpdhfeSubmit.get()));
      tracecore::message("   cpdhieSubmit = 0x%X, esSubmitType = %s, cpdhieSubmitEnter = 0x%X[%s]",
                         ptr32(cpdhieSubmit.get()), utf8(esSubmitType).c_str(), ptr32(target),
                         describeNodeUtf8(target).c_str());
      tracecore::message("   cpdhfeSubmit = 0x%X[%s]", ptr32(cpdhfeSubmit.get()), describeNodeUtf8(cpdhfeSubmit).c_str());
    }
  }
  if (cpdhieSubmit) {
    NSOK_IGNORED(cpdhieSubmit->Focus());  // the click decides, focused or not
    return NSOK(cpdhieSubmit->Click());
  }
  return sendEnter(document, target);
}

void traceSkippedField(const manifests::field& field) {
  QV_TRACE_CAT(cat_controls, QV_LEVEL(01) "IE field skipped: <%s>, useit = %d, isbtn = %d, path = %s",
               field_type_name(field.type).c_str(), int(field.useit), int(field.type == manifests::ft_button),
               field.path.c_str());
}

}  // namespace

nsresult write_value(const ffcontrol& control, const manifests::field& field, const fill_item_t& item) {
  if (tracecore::category_on(cat_writevalue)) {
    tracecore::message("Sent value for <%s> %s", kind_name(control.type).c_str(),
                       describeNodeUtf8(control.element).c_str());
    tracecore::message("field_ = %s:%d, profileitem_ = %s:%d", field.dbname.c_str(), int(field.accid),
                       item.name.c_str(), int(item.index));
  }
  nsresult rv = NS_ERROR_INVALID_POINTER;
  bool written = false;
  if (nsCOMPtr<nsIDOMHTMLInputElement> input = do_QueryInterface(control.element)) {
    switch (control.type) {
      case kind_edit:
      case kind_psw:
        NSOK_IGNORED(input->Focus());  // the value is written even where the focus is refused
        rv = NSOK(input->SetValue(borrow(item.value.view())));
        written = NS_SUCCEEDED(rv);
        break;
      case kind_check:
      case kind_radio:
        NSOK_IGNORED(input->Focus());  // the value is written even where the focus is refused
        rv = NSOK(input->SetChecked(item.value.view() == u"1" ? PR_TRUE : PR_FALSE));
        written = NS_SUCCEEDED(rv);
        break;
      default:
        rv = NS_OK;
    }
  } else if (control.type == kind_listbx) {
    nsCOMPtr<nsIDOMHTMLSelectElement> select = do_QueryInterface(control.element);
    nsCOMPtr<nsIDOMHTMLOptionsCollection> options;
    PRUint32 count = 0;
    PRInt32 current = -1;
    rv = NSPTR(select);
    if (NS_SUCCEEDED(rv)) {
      NSOK_IGNORED(select->Focus());  // the selection is made even where the focus is refused
      rv = NSOK(select->GetOptions(getter_AddRefs(options)));
    }
    if (NS_SUCCEEDED(rv)) rv = NSPTR(options);
    if (NS_SUCCEEDED(rv)) rv = NSOK(options->GetLength(&count));
    if (NS_SUCCEEDED(rv)) rv = NSOK(select->GetSelectedIndex(&current));
    if (NS_SUCCEEDED(rv)) {
      PRInt32 match = -1;
      for (PRUint32 i = 0; i < count && match < 0; ++i) {
        nsCOMPtr<nsIDOMNode> option;
        nsCOMPtr<nsIDOMNode> child;
        if (NS_FAILED(NSOK(options->Item(i, getter_AddRefs(option)))) || !option) continue;
        if (NS_FAILED(NSOK(option->GetFirstChild(getter_AddRefs(child)))) || !child) continue;
        xpcom::ns_string_t text;
        if (NS_SUCCEEDED(NSOK(child->GetNodeValue(text))) && iequals(text.view(), item.value.view()))
          match = PRInt32(i);
      }
      if (match != current) {
        rv = NSOK(select->SetSelectedIndex(match));
        written = NS_SUCCEEDED(rv);
      }
    }
  }
  // The value is in whether or not the page hears of it: a page that reads its fields still
  // logs on, so events that cannot be sent are traced and the write keeps its status.
  if (written) NSOK_IGNORED(sendValueEvents(control.element));
  QV_TRACE_CAT(cat_writevalue, "rv = 0x%X", unsigned(rv));
  return rv;
}

nsresult ffcontrols::send(const manifests::manifest& manifest, ffcontrols& controls, const fill_profile_t& profile) {
  QV_SCOPE("ffcontrols::send");
  if (manifest.currentform < 0 || std::size_t(manifest.currentform) >= manifest.forms.size()) {
    QV_TRACE_ERROR("no current form", NS_ERROR_INVALID_POINTER);
    return NS_ERROR_INVALID_POINTER;
  }
  const manifests::form& form = manifest.forms[std::size_t(manifest.currentform)];
  const std::optional<key_table_t> table = form_key_table(form);
  const key_table_t* field_table = table ? &*table : nullptr;

  nsresult ns = NS_ERROR_FAILURE;
  nsCOMPtr<nsIDOMHTMLInputElement> enterTarget;
  bool passwordSeen = false;
  for (const manifests::field& field : form.fields) {
    const fill_item_t* item = findItem(profile, field);
    // A field the form does not use (a "remember me" box, a newsletter box, a sign-up form's
    // field kept by training) takes part only when the profile gives it a value: left empty,
    // it must neither fail the fill nor hold back the submit of the fields that log on.
    if (field.type == manifests::ft_button || (!field.useit && !item)) {
      traceSkippedField(field);
      continue;
    }
    ns = NS_ERROR_FAILURE;
    const ffcontrol* found = controls.find_control(field, field_table);
    if (!found) {
      QV_TRACE(QV_LEVEL(04) "unresolved field %s", field.displayname.c_str());
      break;  // nothing more is filled and nothing is submitted
    }
    const ffcontrol& currentcontrol = *found;
    if (!item) continue;
    ns = write_value(currentcontrol, field, *item);
    if (currentcontrol.type == kind_psw || currentcontrol.type == kind_edit) {
      nsCOMPtr<nsIDOMHTMLElement> cpdomelement;
      if (NS_SUCCEEDED(NSOK(currentcontrol.get_dom_element(cpdomelement)))) {
        nsCOMPtr<nsIDOMHTMLInputElement> cpdhieEditable = do_QueryInterface(cpdomelement);
        if (NS_SUCCEEDED(NSPTR(cpdhieEditable))) {
          if (currentcontrol.type == kind_psw) {
            enterTarget = cpdhieEditable;
            passwordSeen = true;
          } else if (!passwordSeen) {
            enterTarget = cpdhieEditable;
          }
        }
      }
    }
  }
  if (NS_FAILED(ns)) {
    QV_TRACE_CAT(cat_fillin, QV_LEVEL(04) "ns = 0x%X", unsigned(ns));
    return ns;
  }
  if (profile.submit == 1) ns = submit(enterTarget);
  QV_TRACE_CAT(cat_fillin, QV_LEVEL(08) "done ns = 0x%X", unsigned(ns));
  return ns;
}

nsresult ffcontrols::send_change_password(ffcontrols& controls, const fill_profile_t& profile) {
  QV_SCOPE("ffcontrols::sendChangePassword");
  if (profile.items.size() < 2) {
    QV_TRACE_ERROR("bad change password profile", NS_ERROR_UNEXPECTED);
    return NS_ERROR_UNEXPECTED;
  }
  const std::size_t n = controls.password_field_count();
  if (n < 2) {
    QV_TRACE_ERROR("less 2 password on the form", NS_ERROR_UNEXPECTED);
    return NS_ERROR_UNEXPECTED;
  }
  // Two fields are new password and confirmation; three or more start with the old one.
  std::size_t p = n == 2 ? 1 : 0;
  const manifests::field defaults;
  nsresult rv = NS_OK;
  for (const ffcontrol& control : controls.controls()) {
    if (control.type != kind_psw) continue;
    rv = write_value(control, defaults, profile.items[p]);
    if (p == 0) p = 1;
    if (NS_FAILED(rv)) break;
  }
  return rv;
}

}  // namespace qvext::controls
