/*
 * Finds the caption text of a form control, either from label elements that name it or from the
 * text beside it in the page. label_elements_t indexes a document's label elements by their "for"
 * or "control" key, and label_elements_cache_t keeps one index per document. get_label asks the
 * index first; for a label found through "for" it reads the label's own text with findlabel.
 * Otherwise it calls findlabel on the control's siblings, and findlabel widens the search to
 * ancestors until it meets a boundary element or the label is full. label_text_t gathers the
 * trimmed text pieces in walking order and then joins and cuts them.
 */
#include "include_extension/controls/Labels.h"

#include <algorithm>
#include <array>

#include "include_extension/controls/Control.h"
#include "include_extension/controls/text.h"
#include "include_extension/controls/categories.h"

QV_TRACE_SOURCE(QV_CONTROLS_TRACE_SOURCE);

namespace qvext::controls {

using qvext::dom::GetNodeAttr;
using qvext::dom::describeNodeUtf8;

using text::borrow;
using text::iequals;
using text::utf8;

namespace {

// Trace scope names must outlive the scope: one per depth, made once.
const char* scopeName(std::size_t depth) {
  // Built on first call; each name is three spaces per depth followed by " findlabel", so depth 2
  // gives six spaces and then " findlabel".
  static const auto names = [] {
    std::array<std::string, kMaxLabelDepth + 1> n;
    for (std::size_t d = 0; d < n.size(); ++d) n[d] = std::string(3 * d, ' ') + " findlabel";
    return n;
  }();
  // Depths beyond the table share its last name.
  return names[depth < names.size() ? depth : names.size() - 1].c_str();
}

bool isTrimmed(char16_t c) {
  // These are stripped only at the ends of a piece, so "  *Password& " becomes "Password" while
  // inner spaces stay.
  return c == u' ' || c == u'\t' || c == u'\v' || c == u'\n' || c == u'&' || c == u'*' || c == u'\u00A0';
}

// A cut between the two units of a surrogate pair would leave half a character; these tests find
// such an edge.
bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

nsresult next_sibling(nsIDOMNode* node, label_direction_t direction, nsIDOMNode** out) {
  return direction == label_direction_t::forward ? node->GetNextSibling(out) : node->GetPreviousSibling(out);
}

}  // namespace

const char* label_status_name(std::int32_t status) noexcept {
  switch (status) {
    case LabelStatus_undefined: return "undefined";
    case LabelStatus_stop: return "stop";
    case LabelStatus_handle: return "handle";
    case LabelStatus_donthandle: return "donthandle";
    // Any value outside the four statuses is named "oo".
    default: return "oo";
  }
}

void label_text_t::add(std::u16string_view piece) {
  // Empty pieces add nothing, and once full the label takes no more text.
  if (piece.empty() || full()) return;
  // Counts one separator space before every piece after the first: "User" then "Name" gives 4,
  // then 4 + 1 + 4 = 9, which text() reserves.
  units_ += (pieces_.empty() ? 0 : 1) + piece.size();
  pieces_.emplace_back(piece);
}

std::string label_text_t::text() const {
  // Most captions are one text node: converted as it stands, without joining.
  if (pieces_.size() == 1) return utf8(cut_label(pieces_.front(), direction_ == label_direction_t::backward));
  // Backward search collects pieces nearest the control first, so they are joined in reverse:
  // "Name" then "User" read backward gives "User Name" in page order.
  std::u16string joined;
  joined.reserve(units_);
  const bool forward = direction_ == label_direction_t::forward;
  for (std::size_t k = 0; k < pieces_.size(); ++k) {
    if (k) joined += u' ';
    joined += pieces_[forward ? k : pieces_.size() - 1 - k];
  }
  // Backward labels keep their end, the part nearest the control.
  return utf8(cut_label(joined, !forward));
}

std::u16string_view cut_label(std::u16string_view text, bool keep_end) noexcept {
  // Text within the limit is returned whole, spaces included.
  if (text.size() <= kMaxLabelLength) return text;
  // A cut that falls just beside the space between two pieces leaves no space at the edge.
  if (keep_end) {
    std::u16string_view tail = text.substr(text.size() - kMaxLabelLength);
    // A leading low surrogate belongs to a pair whose first half was cut off, so it goes too.
    if (is_low_surrogate(tail.front())) tail.remove_prefix(1);
    while (!tail.empty() && tail.front() == u' ') tail.remove_prefix(1);
    return tail;
  }
  // The mirror case keeps the start and drops a trailing high surrogate whose second half was cut
  // off.
  std::u16string_view head = text.substr(0, kMaxLabelLength);
  if (is_high_surrogate(head.back())) head.remove_suffix(1);
  while (!head.empty() && head.back() == u' ') head.remove_suffix(1);
  return head;
}

std::u16string_view trim_label_view(std::u16string_view text) noexcept {
  std::size_t b = 0, e = text.size();
  while (b < e && isTrimmed(text[b])) ++b;
  while (e > b && isTrimmed(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::u16string trim_label_text(std::u16string_view text) { return std::u16string(trim_label_view(text)); }

// Only elements are classified; a node without a tag name is handled. A stop result also sets the
// shared stop flag, so every enclosing findlabel ends as well.
LabelStatus classify_label_node(nsIDOMNode* node, bool have_text, StopFindLabel& stop) {
  LabelStatus status = LabelStatus_handle;
  nsCOMPtr<nsIDOMElement> element = do_QueryInterface(node);
  xpcom::ns_string_t tagText;
  if (element && NS_SUCCEEDED(element->GetTagName(tagText))) {
    std::u16string_view tag = tagText.view();
    if (iequals(tag, u"input")) {
      nsCOMPtr<nsIDOMHTMLInputElement> input = do_QueryInterface(node);
      xpcom::ns_string_t type;
      // A hidden input shows no text of its own, so it does not end the search; any other input is
      // a neighbouring control.
      bool hidden = input && NS_SUCCEEDED(input->GetType(type)) && iequals(type.view(), u"hidden");
      status = hidden ? LabelStatus_handle : LabelStatus_stop;
    } else if (iequals(tag, u"form") || iequals(tag, u"select")) {
      status = LabelStatus_stop;
    } else if ((iequals(tag, u"div") || iequals(tag, u"td") || iequals(tag, u"tr")) && have_text) {
      status = LabelStatus_stop;
    } else if (iequals(tag, u"script") || iequals(tag, u"noscript")) {
      // Script contents are neither read nor a boundary.
      status = LabelStatus_donthandle;
    }
  }
  if (status == LabelStatus_stop) stop.stop = true;
  if (status != LabelStatus_handle && status != LabelStatus_undefined && tracecore::category_on(cat_label))
    tracecore::message("LabelStatus = %s, StopFindLabel = %d, Node = %s", label_status_name(status), int(stop.stop),
                       describeNodeUtf8(node).c_str());
  return status;
}

void findlabel(nsIDOMNode* parent, nsIDOMNode* start, label_text_t& label, StopFindLabel& stop,
               std::string& indent) {
  // Each recursion level adds three spaces to indent, so its length also gives the depth.
  const std::size_t depth = indent.size() / 3;
  QV_SCOPE(scopeName(depth));
  const bool detail = tracecore::category_on(cat_label);
  if (detail)
    tracecore::message(QV_LEVEL(06) " pdnParent_ = 0x%X[%s], pdnNode_ = 0x%X[%s], rv_labaltext_ = %s",
                       unsigned(reinterpret_cast<std::uintptr_t>(parent)), describeNodeUtf8(parent).c_str(),
                       unsigned(reinterpret_cast<std::uintptr_t>(start)), describeNodeUtf8(start).c_str(),
                       label.text().c_str());
  nsresult nsr = NS_OK;
  // Without this limit, the self and grandparent recursions could go as deep as the page nests.
  if (!stop.stop && depth >= std::size_t(kMaxLabelDepth)) {
    // A hostile page can nest elements without end; the search gives up rather than recurse.
    QV_TRACE(QV_LEVEL(04) "findlabel: deeper than %d levels, search stopped", kMaxLabelDepth);
    stop.stop = true;
  }
  if (!stop.stop && parent) {
    const label_direction_t direction = label.direction();
    const bool forward = direction == label_direction_t::forward;
    nsCOMPtr<nsIDOMNode> child;
    // With a start node, the walk begins at its neighbour in the search direction and never reads
    // start itself; without one, it reads the parent's children from the end that the direction
    // picks.
    if (start) {
      if (detail) {
        nsCOMPtr<nsISupports> startIdentity = do_QueryInterface(start);
        tracecore::message(QV_LEVEL(08) "   fNodeFound = %d, cpdnChild = %s", 1, describeNodeUtf8(start).c_str());
        tracecore::message(QV_LEVEL(08) "   fNodeFound = %d ,cpsupNode = 0x%X, cpsupChild = 0x%X", 1,
                           unsigned(reinterpret_cast<std::uintptr_t>(startIdentity.get())),
                           unsigned(reinterpret_cast<std::uintptr_t>(startIdentity.get())));
      }
      nsr = NSOK(next_sibling(start, direction, getter_AddRefs(child)));
    } else {
      nsr = NSOK(forward ? parent->GetFirstChild(getter_AddRefs(child)) : parent->GetLastChild(getter_AddRefs(child)));
    }
    LabelStatus last = LabelStatus_undefined;
    while (NS_SUCCEEDED(nsr) && child && last != LabelStatus_stop && !stop.stop) {
      PRUint16 nodeType = 0;
      if (NS_SUCCEEDED(NSOK(child->GetNodeType(&nodeType)))) {
        if (nodeType == nsIDOMNode::ELEMENT_NODE) {
          // The boundary rule for blocks depends on whether any text was found yet.
          last = classify_label_node(child, !label.empty(), stop);
          if (last == LabelStatus_handle) {
            indent += "   ";
            // Handled elements are read from inside, from their first or last child, in the same
            // direction.
            findlabel(child, nullptr, label, stop, indent);
            indent.resize(indent.size() - 3);
          }
        } else if (nodeType == nsIDOMNode::TEXT_NODE) {
          xpcom::ns_string_t text;
          if (NS_SUCCEEDED(NSOK(child->GetNodeValue(text)))) label.add(trim_label_view(text.view()));
        }
      }
      // Enough text for any caption: the rest of the page is not read.
      if (label.full()) stop.stop = true;
      if (last == LabelStatus_stop || stop.stop) break;
      nsCOMPtr<nsIDOMNode> next;
      nsr = NSOK(next_sibling(child, direction, getter_AddRefs(next)));
      child = next;
    }
    // Widen to the text beside the parent, unless the parent is itself a boundary.
    if (!stop.stop && start) {
      nsCOMPtr<nsIDOMNode> grandparent;
      // Classifying the parent can itself set the stop flag, as for a cell that holds text; the
      // search then ends here and goes no higher.
      if (NS_SUCCEEDED(parent->GetParentNode(getter_AddRefs(grandparent))) && grandparent &&
          classify_label_node(parent, !label.empty(), stop) == LabelStatus_handle) {
        indent += "   ";
        // The parent becomes the start node, so the walk goes on past it among its own siblings.
        findlabel(grandparent, parent, label, stop, indent);
        indent.resize(indent.size() - 3);
      }
    }
  }
  if (detail) tracecore::message(QV_LEVEL(02) "nsr = 0x%X, rv_labaltext_ = %s", unsigned(nsr), label.text().c_str());
}

nsresult label_elements_t::read(nsIDOMDocument* document) {
  nsCOMPtr<nsIDOMNodeList> labels;
  PRUint32 count = 0;
  // A failure here leaves the index empty or partial and is returned to the caller.
  NS_RETURN_IF_FAILED(document->GetElementsByTagName(borrow(u"label"), getter_AddRefs(labels)));
  NS_RETURN_IF_NULL(labels);
  NS_RETURN_IF_FAILED(labels->GetLength(&count));
  for (PRUint32 i = 0; i < count; ++i) {
    nsCOMPtr<nsIDOMNode> labelNode;
    if (NS_FAILED(NSOK(labels->Item(i, getter_AddRefs(labelNode)))) || !labelNode) continue;
    entry_t entry;
    std::u16string key;
    // "for" alone decides about a label element that has one.
    if (NS_SUCCEEDED(GetNodeAttr(labelNode, u"for", key)) && !key.empty()) {
      entry.by_for = true;
    } else {
      key.clear();
      if (NS_FAILED(GetNodeAttr(labelNode, u"control", key)) || key.empty()) continue;
      // has_value records only that the attribute read succeeded; the value may still be empty.
      entry.has_value = NS_SUCCEEDED(GetNodeAttr(labelNode, u"value", entry.value));
    }
    // Keys are folded with text::fold, as naming folds its lookups, so both sides match alike.
    for (char16_t& c : key) c = text::fold(c);
    entry.node = labelNode;
    // Positions are appended in document order, so every key's list ascends, which set_union in
    // naming relies on.
    by_key_[key].push_back(entries_.size());
    entries_.push_back(std::move(entry));
  }
  return NS_OK;
}

std::vector<const label_elements_t::entry_t*> label_elements_t::naming(std::u16string_view name,
                                                                       std::u16string_view id) const {
  if (entries_.empty()) return {};  // most documents have no label elements
  auto positions = [&](std::u16string_view text) -> const std::vector<std::size_t>* {
    if (text.empty()) return nullptr;
    std::u16string key(text);
    for (char16_t& c : key) c = text::fold(c);
    auto it = by_key_.find(key);
    return it == by_key_.end() ? nullptr : &it->second;
  };
  const std::vector<std::size_t>* a = positions(name);
  const std::vector<std::size_t>* b = positions(id);
  // Equal pointers mean name and id fold to the same key, or neither has a list; the list is taken
  // once.
  if (a == b) b = nullptr;  // name and id alike
  std::vector<std::size_t> merged;
  if (a) merged = *a;
  if (b) {
    std::vector<std::size_t> both(merged.size() + b->size());
    // Merging the two ascending lists keeps document order and keeps each position only once.
    both.resize(std::size_t(std::set_union(merged.begin(), merged.end(), b->begin(), b->end(), both.begin()) - both.begin()));
    merged = std::move(both);
  }
  std::vector<const entry_t*> out;
  out.reserve(merged.size());
  // The pointers refer into entries_ and stay valid only while this index is not read again or
  // destroyed.
  for (std::size_t k : merged) out.push_back(&entries_[k]);
  return out;
}

const label_elements_t* label_elements_cache_t::of(nsIDOMDocument* document) {
  // Keyed by the document's nsISupports identity, and the entry keeps a reference to it, so the
  // key pointer stays valid while cached.
  nsCOMPtr<nsISupports> key = do_QueryInterface(document);
  if (!key) return nullptr;
  auto it = documents_.find(key.get());
  if (it == documents_.end()) {
    document_entry_t entry;
    entry.document = key;
    // A failed read is cached too: every later call for that document returns null without reading
    // again.
    entry.status = entry.labels.read(document);
    it = documents_.emplace(key.get(), std::move(entry)).first;
  }
  return NS_SUCCEEDED(it->second.status) ? &it->second.labels : nullptr;
}

nsresult ffcontrol::get_label(nsIDOMHTMLElement* element, std::int32_t kind, const std::u16string& name,
                          const std::u16string& id, std::string& out, label_elements_cache_t* labels) {
  QV_SCOPE("ffcontrol::label");
  if (tracecore::category_on(cat_label))
    tracecore::message(QV_LEVEL(06) "For <%s>, From: %s", kind_name(kind).c_str(), describeNodeUtf8(element).c_str());
  if (!element) return NS_ERROR_INVALID_POINTER;
  nsCOMPtr<nsIDOMDocument> document;
  if (NS_FAILED(element->GetOwnerDocument(getter_AddRefs(document))) || !document) {
    QV_TRACE_ERROR("cpdomdocument is null", NS_ERROR_FAILURE);
    return NS_ERROR_FAILURE;
  }

  std::string text;
  if (kind == kind_psw || kind == kind_edit || kind == kind_listbx || kind == kind_check) {
    label_elements_t own;
    const label_elements_t* elements = labels ? labels->of(document) : nullptr;
    // Without a cache, the labels are read anew on each call and live only for this call.
    if (!labels && NS_SUCCEEDED(own.read(document))) elements = &own;
    if (elements) {
      // A control with neither name nor id returns failure here, before any sibling search.
      if (name.empty() && id.empty()) {
        QV_TRACE_ERROR("m_esName and m_esId are empty", NS_ERROR_FAILURE);
        return NS_ERROR_FAILURE;
      }
      for (const label_elements_t::entry_t* entry : elements->naming(name, id)) {
        if (entry->by_for) {
          StopFindLabel stop;
          std::string indent;
          label_text_t found(label_direction_t::backward);
          findlabel(entry->node, nullptr, found, stop, indent);
          text = found.text();
        } else if (entry->has_value) {
          text = utf8(cut_label(entry->value, false));
        }
        // The first entry in document order that gives text wins.
        if (!text.empty()) break;
      }
    }
  }

  if (text.empty()) {
    nsCOMPtr<nsIDOMNode> parent;
    if (NS_SUCCEEDED(NSOK(element->GetParentNode(getter_AddRefs(parent)))) && parent) {
      StopFindLabel stop;
      std::string indent;
      // Check boxes are read forward because their caption usually follows the box; other kinds
      // read what precedes them.
      label_text_t found(kind == kind_check ? label_direction_t::forward : label_direction_t::backward);
      findlabel(parent, element, found, stop, indent);
      text = found.text();
    }
  }
  // When nothing is found, out keeps its previous value and the call still returns NS_OK.
  if (!text.empty()) out = text;
  if (tracecore::category_on(cat_label))
    tracecore::message(QV_LEVEL(08) "Done with label = '%s', ns = 0x%X", text.c_str(), 0u);
  return NS_OK;
}

}  // namespace qvext::controls
