// Questions about a page's markup, answered straight from the libxml2 tree: what the tests
// expect of the page-control code is worked out here, apart from the code and from the model.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corpus {

// Elements with this tag (any case) in document order.
std::vector<const xmlNode*> elements_by_tag(const xmlDoc& doc, std::string_view tag);
// Every element of the document.
std::size_t element_count(const xmlDoc& doc);

bool has_tag(const xmlNode& node, std::string_view tag);
// The attribute's value (name compared without case); none when absent.
std::optional<std::string> attribute(const xmlNode& node, std::string_view name);
std::string attribute_or_empty(const xmlNode& node, std::string_view name);
// The nearest ancestor with this tag, or null.
const xmlNode* ancestor(const xmlNode& node, std::string_view tag);

// An input's type as the engine answers it: the type attribute in lower case when it names a
// type the engine knows, "text" otherwise.
std::string engine_input_type(const xmlNode& input);

// Whether a page without layout hides the element: never-drawn content (head, script, style,
// title, meta, link, noscript, template) around it, a hidden attribute or a display:none or
// visibility:hidden declaration on it or an ancestor, or an input of type hidden.
bool hidden_without_layout(const xmlNode& element);

// The control kind (ffcontrol_kind) the element should become: inputs of type text, password,
// checkbox and radio and every select; 0 for anything else, for what is hidden and for controls
// with neither name nor id.
std::int32_t expected_kind(const xmlNode& element);

// The name by which a control's form is known: its name, else its id (empty texts and GUIDs in
// registry form do not count), else the unnamed-form marker; empty without a form.
std::string expected_form_name(const xmlNode* form);

// Trims what a caption may carry around it: space, tab, vertical tab, line feed, "&", "*" and
// the no-break space.
std::string trim_caption(std::string_view text);

// The text of a label element as its caption: the trimmed text nodes inside it in document
// order, joined by single spaces. None when the label holds something that would end or
// skip part of the collection (a visible input, a select, a form, a block, script or style
// content), since its caption then depends on more than its text.
std::optional<std::string> plain_label_text(const xmlNode& label);

}  // namespace corpus
