#include "include_extension/controls/Labels.h"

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
  static const auto names = [] {
    std::array<std::string, kMaxLabelDepth + 1> n;
    for (std::size_t d = 0; d < n.size(); ++d) n[d] = std::string(3 * d, ' ') + " findlabel";
    return n;
  }();
  return names[depth < names.size() ? depth : names.size() - 1].c_str();
}

bool isTrimmed(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\v' || c == u'\n' || c == u'&' || c == u'*' || c == u'\u00A0';
}

void addText(std::string& label, const std::string& text, label_direction_t direction) {
  if (text.empty()) return;
  if (direction == label_direction_t::forward) {
    if (!label.empty()) label += ' ';
    label += text;
  } else {
    label = label.empty() ? text : text + " " + label;
  }
}

}  // namespace

const char* label_status_name(std::int32_t status) noexcept {
  switch (status) {
    case LabelStatus_undefined: return "undefined";
    case LabelStatus_stop: return "stop";
    case LabelStatus_handle: return "handle";
    case LabelStatus_donthandle: return "donthandle";
    default: return "oo";
  }
}

std::u16string trim_label_text(std::u16string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && isTrimmed(text[b])) ++b;
  while (e > b && isTrimmed(text[e - 1])) --e;
  return std::u16string(text.substr(b, e - b));
}

LabelStatus classify_label_node(nsIDOMNode* node, const std::string& label, StopFindLabel& stop) {
  LabelStatus status = LabelStatus_handle;
  nsCOMPtr<nsIDOMElement> element = do_QueryInterface(node);
  xpcom::ns_string_t tagText;
  if (element && NS_SUCCEEDED(element->GetTagName(tagText))) {
    std::u16string_view tag = tagText.view();
    if (iequals(tag, u"input")) {
      nsCOMPtr<nsIDOMHTMLInputElement> input = do_QueryInterface(node);
      xpcom::ns_string_t type;
      bool hidden = input && NS_SUCCEEDED(input->GetType(type)) && iequals(type.view(), u"hidden");
      status = hidden ? LabelStatus_handle : LabelStatus_stop;
    } else if (iequals(tag, u"form") || iequals(tag, u"select")) {
      status = LabelStatus_stop;
    } else if ((iequals(tag, u"div") || iequals(tag, u"td") || iequals(tag, u"tr")) && !label.empty()) {
      status = LabelStatus_stop;
    } else if (iequals(tag, u"script") || iequals(tag, u"noscript")) {
      status = LabelStatus_donthandle;
    }
  }
  if (status == LabelStatus_stop) stop.stop = true;
  if (status != LabelStatus_handle && status != LabelStatus_undefined && tracecore::category_on(cat_label))
    tracecore::message("LabelStatus = %s, StopFindLabel = %d, Node = %s", label_status_name(status), int(stop.stop),
                       describeNodeUtf8(node).c_str());
  return status;
}

void findlabel(nsIDOMNode* parent, nsIDOMNode* start, std::string& label, label_direction_t direction,
               StopFindLabel& stop, std::string& indent) {
  const std::size_t depth = indent.size() / 3;
  QV_SCOPE(scopeName(depth));
  const bool detail = tracecore::category_on(cat_label);
  if (detail)
    tracecore::message(QV_LEVEL(06) " pdnParent_ = 0x%X[%s], pdnNode_ = 0x%X[%s], rv_labaltext_ = %s",
                       unsigned(reinterpret_cast<std::uintptr_t>(parent)), describeNodeUtf8(parent).c_str(),
                       unsigned(reinterpret_cast<std::uintptr_t>(start)), describeNodeUtf8(start).c_str(),
                       label.c_str());
  nsresult nsr = NS_OK;
  if (!stop.stop && depth >= std::size_t(kMaxLabelDepth)) {
    // A hostile page can nest elements without end; the search gives up rather than recurse.
    QV_TRACE(QV_LEVEL(04) "findlabel: deeper than %d levels, search stopped", kMaxLabelDepth);
    stop.stop = true;
  }
  if (!stop.stop && parent) {
    nsCOMPtr<nsIDOMNodeList> children;
    PRUint32 count = 0;
    nsr = NSOK(parent->GetChildNodes(getter_AddRefs(children)));
    if (NS_SUCCEEDED(nsr)) nsr = NSPTR(children);
    if (NS_SUCCEEDED(nsr)) nsr = NSOK(children->GetLength(&count));
    if (NS_SUCCEEDED(nsr) && count > 0) {
      nsCOMPtr<nsISupports> startIdentity = do_QueryInterface(start);
      bool found = start == nullptr;
      LabelStatus last = LabelStatus_undefined;
      const bool forward = direction == label_direction_t::forward;
      for (std::int64_t i = forward ? 0 : std::int64_t(count) - 1; i >= 0 && i < std::int64_t(count) && last != LabelStatus_stop && !stop.stop;
           i += forward ? 1 : -1) {
        nsCOMPtr<nsIDOMNode> child;
        PRUint16 nodeType = 0;
        if (NS_FAILED(NSOK(children->Item(PRUint32(i), getter_AddRefs(child)))) || !child) continue;
        if (NS_FAILED(NSOK(child->GetNodeType(&nodeType)))) continue;
        if (nodeType == nsIDOMNode::ELEMENT_NODE) {
          if (found) {
            last = classify_label_node(child, label, stop);
            if (last == LabelStatus_handle) {
              indent += "   ";
              findlabel(child, nullptr, label, direction, stop, indent);
              indent.resize(indent.size() - 3);
            }
          } else {
            nsCOMPtr<nsISupports> childIdentity = do_QueryInterface(child);
            found = childIdentity && childIdentity == startIdentity;
            if (detail) {
              tracecore::message(QV_LEVEL(08) "   fNodeFound = %d, cpdnChild = %s", int(found),
                                 describeNodeUtf8(child).c_str());
              tracecore::message(QV_LEVEL(08) "   fNodeFound = %d ,cpsupNode = 0x%X, cpsupChild = 0x%X", int(found),
                                 unsigned(reinterpret_cast<std::uintptr_t>(startIdentity.get())),
                                 unsigned(reinterpret_cast<std::uintptr_t>(childIdentity.get())));
            }
          }
        } else if (nodeType == nsIDOMNode::TEXT_NODE && found) {
          xpcom::ns_string_t text;
          if (NS_SUCCEEDED(NSOK(child->GetNodeValue(text))))
            addText(label, utf8(trim_label_text(text.view())), direction);
        }
      }
    }
    // Widen to the text beside the parent, unless the parent is itself a boundary.
    if (!stop.stop && start) {
      nsCOMPtr<nsIDOMNode> grandparent;
      if (NS_SUCCEEDED(parent->GetParentNode(getter_AddRefs(grandparent))) && grandparent &&
          classify_label_node(parent, label, stop) == LabelStatus_handle) {
        indent += "   ";
        findlabel(grandparent, parent, label, direction, stop, indent);
        indent.resize(indent.size() - 3);
      }
    }
  }
  if (detail) tracecore::message(QV_LEVEL(02) "nsr = 0x%X, rv_labaltext_ = %s", unsigned(nsr), label.c_str());
}

nsresult ffcontrol::get_label(nsIDOMHTMLElement* element, std::int32_t kind, const std::u16string& name,
                          const std::u16string& id, std::string& out) {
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
    nsCOMPtr<nsIDOMNodeList> labels;
    PRUint32 count = 0;
    if (NS_SUCCEEDED(NSOK(document->GetElementsByTagName(borrow(u"label"), getter_AddRefs(labels)))) &&
        NS_SUCCEEDED(NSPTR(labels)) && NS_SUCCEEDED(NSOK(labels->GetLength(&count)))) {
      if (name.empty() && id.empty()) {
        QV_TRACE_ERROR("m_esName and m_esId are empty", NS_ERROR_FAILURE);
        return NS_ERROR_FAILURE;
      }
      for (PRUint32 i = 0; i < count && text.empty(); ++i) {
        nsCOMPtr<nsIDOMNode> labelNode;
        if (NS_FAILED(NSOK(labels->Item(i, getter_AddRefs(labelNode)))) || !labelNode) continue;
        std::u16string forText;
        if (NS_SUCCEEDED(GetNodeAttr(labelNode, u"for", forText)) && !forText.empty()) {
          // "for" alone decides about this label element.
          if (iequals(forText, name) || iequals(forText, id)) {
            StopFindLabel stop;
            std::string indent;
            findlabel(labelNode, nullptr, text, label_direction_t::backward, stop, indent);
          }
          continue;
        }
        std::u16string control;
        if (NS_SUCCEEDED(GetNodeAttr(labelNode, u"control", control)) &&
            (iequals(control, name) || iequals(control, id))) {
          std::u16string value;
          if (NS_SUCCEEDED(GetNodeAttr(labelNode, u"value", value))) text = utf8(value);
        }
      }
    }
  }

  if (text.empty()) {
    nsCOMPtr<nsIDOMNode> parent;
    if (NS_SUCCEEDED(NSOK(element->GetParentNode(getter_AddRefs(parent)))) && parent) {
      StopFindLabel stop;
      std::string indent;
      findlabel(parent, element, text,
                kind == kind_check ? label_direction_t::forward : label_direction_t::backward, stop, indent);
    }
  }
  if (!text.empty()) out = text;
  if (tracecore::category_on(cat_label))
    tracecore::message(QV_LEVEL(08) "Done with label = '%s', ns = 0x%X", text.c_str(), 0u);
  return NS_OK;
}

}  // namespace qvext::controls
