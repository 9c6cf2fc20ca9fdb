/*
 * Replays the document-model calls that control collection and label discovery make, so the
 * benchmarks have references to set the component beside. documents_of gives the frame documents
 * and then the top one. bare_walk asks each element one thing. page_calls runs each_input over
 * every document and, per usable input, asks its form, name, id, value or check state and sizes;
 * with labels it also runs a walk_t, which asks classify about every element it meets. Each
 * returns a count of what it touched, which gives the benchmark a result to keep.
 */
#include "page_calls.h"

#include <string_view>
#include <vector>

#include "include_extension/controls/Controls.h"
#include "include_extension/controls/Labels.h"
#include "include_extension/dom/Utils.h"
#include "platform/utf.h"
#include "xpcom/ns_string.h"

namespace qvbench {

namespace {

// The frame documents depth-first, then the top document.
std::vector<nsCOMPtr<nsIDOMDocument>> documents_of(nsIDOMDocument* top) {
  // Takes the documents of the top window's frame collection in index order and then appends the
  // top document. If the window or its frames cannot be had, only the top document is returned.
  std::vector<nsCOMPtr<nsIDOMDocument>> docs;
  nsCOMPtr<nsIDOMWindow> window;
  nsCOMPtr<nsIDOMWindowCollection> frames;
  PRUint32 count = 0;
  if (qvext::dom::GetDocumentWindow(top, getter_AddRefs(window)) == NS_OK &&
      window->GetFrames(getter_AddRefs(frames)) == NS_OK && frames->GetLength(&count) == NS_OK) {
    for (PRUint32 i = 0; i < count; ++i) {
      nsCOMPtr<nsIDOMWindow> w;
      nsCOMPtr<nsIDOMDocument> d;
      if (frames->Item(i, getter_AddRefs(w)) == NS_OK && w->GetDocument(getter_AddRefs(d)) == NS_OK) docs.push_back(d);
    }
  }
  docs.emplace_back(top);
  return docs;
}

// Only these four types are counted, so hidden and submit inputs are passed over.
bool usable_type(std::u16string_view t) { return t == u"text" || t == u"password" || t == u"checkbox" || t == u"radio"; }

// Calls f(input, type) for every input of the document's tag lists whose type is collected.
template <class F>
void each_input(nsIDOMDocument* d, F&& f) {
  for (const char16_t* tag : qvext::controls::ffcontrols::s_aesEnumTags) {
    nsCOMPtr<nsIDOMNodeList> list;
    PRUint32 n = 0;
    if (d->GetElementsByTagName(xpcom::ns_string_t(tag), getter_AddRefs(list)) != NS_OK ||
        list->GetLength(&n) != NS_OK)
      continue;
    for (PRUint32 i = 0; i < n; ++i) {
      nsCOMPtr<nsIDOMNode> node;
      list->Item(i, getter_AddRefs(node));
      // A node that is not an HTML element gives a null e, and so a null input, and is skipped.
      nsCOMPtr<nsIDOMHTMLElement> e = do_QueryInterface(node);
      nsCOMPtr<nsIDOMHTMLInputElement> input = do_QueryInterface(e);
      if (!input) continue;
      xpcom::ns_string_t type;
      input->GetType(type);
      if (usable_type(type.view())) f(e.get(), input.get(), type.view());
    }
  }
}

// Returns false only when the element lacks this interface version, so the caller's || chain tries
// the next one. Height is asked only when width is nonzero, and touched grows only when both sizes
// are nonzero.
template <class NSI>
bool sizes(nsIDOMHTMLElement* element, std::size_t& touched) {
  nsCOMPtr<NSI> ns = do_QueryInterface(element);
  if (!ns) return false;
  PRInt32 width = 0, height = 0;
  if (ns->GetOffsetWidth(&width) == NS_OK && width != 0) ns->GetOffsetHeight(&height);
  touched += width != 0 && height != 0;
  return true;
}

using platform::iequals_ascii;

// handle reads the element's children, stop ends the whole walk, and skip passes over the element
// without reading inside it.
enum class verdict_t { handle, stop, skip };

// What label discovery asks an element it meets: its tag, and an input's type.
verdict_t classify(nsIDOMNode* node, bool have_text) {
  nsCOMPtr<nsIDOMElement> element = do_QueryInterface(node);
  xpcom::ns_string_t tag;
  // A node that is not an element, or has no tag, is read through like any container.
  if (!element || element->GetTagName(tag) != NS_OK) return verdict_t::handle;
  const std::u16string_view t = tag.view();
  if (iequals_ascii(t, u"input")) {
    nsCOMPtr<nsIDOMHTMLInputElement> input = do_QueryInterface(node);
    xpcom::ns_string_t type;
    return input && input->GetType(type) == NS_OK && iequals_ascii(type.view(), u"hidden") ? verdict_t::handle
                                                                                     : verdict_t::stop;
  }
  if (iequals_ascii(t, u"form") || iequals_ascii(t, u"select")) return verdict_t::stop;
  // These containers end the walk only once some text has been found. An empty cell between a
  // control and its caption is read through.
  if ((iequals_ascii(t, u"div") || iequals_ascii(t, u"td") || iequals_ascii(t, u"tr")) && have_text) return verdict_t::stop;
  if (iequals_ascii(t, u"script") || iequals_ascii(t, u"noscript")) return verdict_t::skip;
  return verdict_t::handle;
}

struct walk_t {
  bool forward;
  bool have_text = false;
  bool stop = false;
  std::size_t texts = 0;

  nsresult sibling(nsIDOMNode* n, nsIDOMNode** out) const {
    return forward ? n->GetNextSibling(out) : n->GetPreviousSibling(out);
  }

  // The text among parent's children after (before) start, or all of them; then beside parent.
  void run(nsIDOMNode* parent, nsIDOMNode* start, int depth) {
    // The depth cap of 200 bounds the recursion on deeply nested pages.
    if (stop || !parent || depth > 200) return;
    nsCOMPtr<nsIDOMNode> child;
    // With a start node the walk begins just past it in the walk's direction; otherwise it covers
    // all of parent's children from the first or the last.
    if (start)
      sibling(start, getter_AddRefs(child));
    else if (forward)
      parent->GetFirstChild(getter_AddRefs(child));
    else
      parent->GetLastChild(getter_AddRefs(child));
    while (child && !stop) {
      PRUint16 type = 0;
      child->GetNodeType(&type);
      if (type == nsIDOMNode::ELEMENT_NODE) {
        const verdict_t v = classify(child, have_text);
        if (v == verdict_t::stop) stop = true;
        if (v == verdict_t::handle) run(child, nullptr, depth + 1);
      } else if (type == nsIDOMNode::TEXT_NODE) {
        xpcom::ns_string_t text;
        if (child->GetNodeValue(text) == NS_OK && !qvext::controls::trim_label_view(text.view()).empty()) {
          have_text = true;
          ++texts;
        }
      }
      if (stop) break;
      nsCOMPtr<nsIDOMNode> next;
      sibling(child, getter_AddRefs(next));
      child = next;
    }
    // The walk climbs only if nothing stopped it and parent itself would be read. For example, a
    // checkbox in <div><input>Remember</div> reads "Remember", climbs, and stops at the next div,
    // since text has been found.
    if (!stop && start) {
      nsCOMPtr<nsIDOMNode> grandparent;
      if (parent->GetParentNode(getter_AddRefs(grandparent)) == NS_OK && grandparent &&
          classify(parent, have_text) == verdict_t::handle)
        run(grandparent, parent, depth + 1);
    }
  }
};

}  // namespace

// The "*" list holds every element of each document. An element counts when it has a non-empty tag
// name.
std::size_t bare_walk(nsIDOMDocument* top) {
  std::size_t touched = 0;
  xpcom::ns_string_t all(u"*");
  for (auto& d : documents_of(top)) {
    nsCOMPtr<nsIDOMNodeList> list;
    PRUint32 n = 0;
    if (d->GetElementsByTagName(all, getter_AddRefs(list)) != NS_OK || list->GetLength(&n) != NS_OK) continue;
    for (PRUint32 i = 0; i < n; ++i) {
      nsCOMPtr<nsIDOMNode> node;
      list->Item(i, getter_AddRefs(node));
      nsCOMPtr<nsIDOMElement> e = do_QueryInterface(node);
      xpcom::ns_string_t tag;
      if (e && e->GetTagName(tag) == NS_OK) touched += tag.view().size() > 0;
    }
  }
  return touched;
}

namespace {

// The URL is asked of HTML documents only. With labels, each document's label list is also fetched
// and its length asked.
std::size_t page_calls(nsIDOMDocument* top, bool labels) {
  std::size_t touched = 0;
  for (auto& d : documents_of(top)) {
    nsCOMPtr<nsIDOMHTMLDocument> html = do_QueryInterface(d);
    xpcom::ns_string_t url;
    if (html) html->GetURL(url);
    if (labels) {
      nsCOMPtr<nsIDOMNodeList> list;
      PRUint32 count = 0;
      if (d->GetElementsByTagName(xpcom::ns_string_t(u"label"), getter_AddRefs(list)) == NS_OK) list->GetLength(&count);
    }
    // A form's name is asked once per run of its controls, as the collection asks it.
    nsCOMPtr<nsIDOMHTMLFormElement> last_form;
    each_input(d, [&](nsIDOMHTMLElement* e, nsIDOMHTMLInputElement* input, std::u16string_view t) {
      nsCOMPtr<nsIDOMHTMLFormElement> form;
      xpcom::ns_string_t form_name, name, id, value;
      // last_form holds the form of the previous input. A form's name is asked again whenever its
      // inputs are interleaved with another form's.
      if (input->GetForm(getter_AddRefs(form)) == NS_OK && form && form != last_form) {
        form->GetName(form_name);
        last_form = form;
      }
      input->GetName(name);
      input->GetId(id);
      PRBool checked = PR_FALSE;
      if (t == u"checkbox" || t == u"radio")
        input->GetChecked(&checked);
      else if (t == u"text")
        input->GetValue(value);
      sizes<nsIDOMNSHTMLElement_1_8>(e, touched) || sizes<nsIDOMNSHTMLElement_1_9>(e, touched) ||
          sizes<nsIDOMNSHTMLElement_1_9_1>(e, touched);
      // Collection alone ends here. The owner document below is asked only for the call, and its
      // result is dropped.
      if (!labels) return;
      nsCOMPtr<nsIDOMDocument> owner;
      nsCOMPtr<nsIDOMNode> parent;
      e->GetOwnerDocument(getter_AddRefs(owner));
      if (e->GetParentNode(getter_AddRefs(parent)) != NS_OK || !parent) return;
      // Check boxes read forward, to text after them; every other type reads backward, to its
      // caption before it.
      walk_t walk{.forward = t == u"checkbox"};
      walk.run(parent, e, 0);
      touched += walk.texts;
    });
  }
  return touched;
}

}  // namespace

std::size_t collection_calls(nsIDOMDocument* top) { return page_calls(top, false); }

std::size_t collection_and_label_calls(nsIDOMDocument* top) { return page_calls(top, true); }

}  // namespace qvbench
