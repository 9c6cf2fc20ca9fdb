// An element of a model document. One class serves every tag: it answers the interfaces that
// fit its tag (input, select, form, frame, iframe), the engine-version layout interfaces it is
// told to answer, and nsIDOMEventTarget. Elements of XUL documents and XUL elements in HTML
// pages answer neither nsIDOMHTMLElement nor anything derived from it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "docmodel/interfaces.h"
#include "docmodel/node.h"
#include "xpcom/dom/nsIDOMEventTarget.h"
#include "xpcom/dom/nsIDOMHTMLFormElement.h"
#include "xpcom/dom/nsIDOMHTMLFrameElement.h"
#include "xpcom/dom/nsIDOMHTMLIFrameElement.h"
#include "xpcom/dom/nsIDOMHTMLInputElement.h"
#include "xpcom/dom/nsIDOMHTMLSelectElement.h"
#include "xpcom/dom/nsIDOMNSElement.h"
#include "xpcom/dom/nsIDOMNSHTMLElement.h"

namespace docmodel {

// Layout of an element in CSS pixels. What a snapshot or the builder leaves out gets a
// default: a small visible box below the previous element, unless the element is hidden in
// the obvious ways (display:none or visibility:hidden in its style or an ancestor's, the
// hidden attribute, a hidden input, or content that is never drawn such as head or script).
struct layout_t {
  bool has_offsets = false;
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  std::uint32_t offset_parent = 0;  // serial number of the offset parent; 0: none
  bool has_rect = false;
  float rect_left = 0, rect_top = 0, rect_right = 0, rect_bottom = 0;  // bounding client rect
};

enum class tag_kind_t : std::uint8_t { other, input, select, form, frame, iframe, option, textbox };

using attr_list_t = std::initializer_list<std::pair<std::string_view, std::string_view>>;

class element_t final
    : public dom_node_t<nsIDOMHTMLInputElement, nsIDOMHTMLSelectElement, nsIDOMHTMLFormElement,
                        nsIDOMHTMLFrameElement, nsIDOMHTMLIFrameElement, nsIDOMNSHTMLElement_1_8,
                        nsIDOMNSHTMLElement_1_9, nsIDOMNSHTMLElement_1_9_1, nsIDOMNSElement,
                        nsIDOMEventTarget> {
 public:
  element_t(page_core_t* page, document_t* owner, std::u16string tag, bool html);

  // --- Builder ----------------------------------------------------------------------------
  // Appends a child element / text / comment and returns the new element, or *this.
  element_t& add(std::string_view tag, attr_list_t attrs = {});
  element_t& add_xul(std::string_view tag, attr_list_t attrs = {});
  // An HTML element whatever the document is: the XHTML elements of an XML document.
  element_t& add_html(std::string_view tag, attr_list_t attrs = {});
  element_t& add_text(std::string_view text);
  element_t& add_comment(std::string_view text);
  // Sets an attribute without logging it (building is not an action of the code under test).
  element_t& set(std::string_view name, std::string_view value);
  element_t& set_offsets(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                         element_t* offset_parent = nullptr);
  element_t& set_rect(float left, float top, float right, float bottom);
  element_t& set_layout(const layout_t& layout);
  // Answer only these engine-version interfaces (instead of the page's default).
  element_t& answer(iface_set_t ifaces);
  // For frame and iframe elements: a new document shown in the frame (with html, head and
  // body when skeleton is set).
  document_t& attach_document(std::string_view url, bool skeleton = true);

  // --- Inspection -------------------------------------------------------------------------
  const std::u16string& tag() const noexcept { return tag_; }
  tag_kind_t tag_kind() const noexcept { return tag_kind_; }
  bool is_html() const noexcept { return html_; }
  std::optional<std::u16string> attribute(std::u16string_view name) const;
  std::string attr(std::string_view name) const;  // UTF-8, empty when absent
  struct attribute_t {
    std::u16string name, value;
  };
  const std::vector<attribute_t>& attributes() const noexcept { return attrs_; }
  std::u16string value() const;        // the value property
  bool checked() const;                // the checked property
  std::int32_t selected_index() const;  // the selected index of a select
  std::u16string input_type() const;   // as GetType answers
  const layout_t& layout() const noexcept { return layout_; }
  iface_set_t ifaces() const noexcept;
  element_t* anonymous_input() const noexcept { return anonymous_; }
  document_t* content_document() const noexcept { return content_; }
  std::uint32_t ordinal() const noexcept { return ordinal_; }
  // Offsets and rectangle as the DOM answers them (defaults and hiding applied).
  struct box_t {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    element_t* offset_parent = nullptr;
  };
  box_t box() const;
  void client_rect(float& left, float& top, float& right, float& bottom) const;
  bool hidden_by_markup() const;
  std::u16string outer_markup(bool with_children) const;
  // The form that owns this control (nearest form ancestor), or null.
  element_t* form() const noexcept;

  nsIDOMNode* dom_node() noexcept override { return primary(); }
  nsIDOMHTMLInputElement* primary() noexcept { return static_cast<nsIDOMHTMLInputElement*>(this); }

  // --- nsISupports ------------------------------------------------------------------------
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;

  // --- nsIDOMElement ----------------------------------------------------------------------
  NS_IMETHOD GetTagName(nsAString& out) override;
  NS_IMETHOD GetAttribute(const nsAString& name, nsAString& out) override;
  NS_IMETHOD SetAttribute(const nsAString& name, const nsAString& value) override;
  NS_IMETHOD RemoveAttribute(const nsAString& name) override;
  NS_IMETHOD HasAttribute(const nsAString& name, PRBool* out) override;
  NS_IMETHOD GetElementsByTagName(const nsAString& name, nsIDOMNodeList** out) override;

  // --- nsIDOMHTMLElement ------------------------------------------------------------------
  NS_IMETHOD GetId(nsAString& out) override;
  NS_IMETHOD SetId(const nsAString& id) override;
  NS_IMETHOD GetClassName(nsAString& out) override;

  // --- input, select, form, frame, iframe -------------------------------------------------
  NS_IMETHOD GetForm(nsIDOMHTMLFormElement** out) override;
  NS_IMETHOD GetType(nsAString& out) override;
  NS_IMETHOD GetName(nsAString& out) override;
  NS_IMETHOD GetValue(nsAString& out) override;
  NS_IMETHOD SetValue(const nsAString& value) override;
  NS_IMETHOD GetChecked(PRBool* out) override;
  NS_IMETHOD SetChecked(PRBool checked) override;
  NS_IMETHOD Focus() override;
  NS_IMETHOD Click() override;
  NS_IMETHOD GetMultiple(PRBool* out) override;
  NS_IMETHOD GetSelectedIndex(PRInt32* out) override;
  NS_IMETHOD SetSelectedIndex(PRInt32 index) override;
  NS_IMETHOD GetLength(PRUint32* out) override;
  NS_IMETHOD GetOptions(nsIDOMHTMLOptionsCollection** out) override;
  NS_IMETHOD GetAction(nsAString& out) override;
  NS_IMETHOD GetContentDocument(nsIDOMDocument** out) override;
  NS_IMETHOD GetSrc(nsAString& out) override;

  // --- nsIDOMNSHTMLElement (every version) -------------------------------------------------
  NS_IMETHOD GetOffsetTop(PRInt32* out) override;
  NS_IMETHOD GetOffsetLeft(PRInt32* out) override;
  NS_IMETHOD GetOffsetWidth(PRInt32* out) override;
  NS_IMETHOD GetOffsetHeight(PRInt32* out) override;
  NS_IMETHOD GetOffsetParent(nsIDOMElement** out) override;
  NS_IMETHOD GetInnerHTML(nsAString& out) override;

  // --- nsIDOMNSElement, nsIDOMEventTarget -------------------------------------------------
  NS_IMETHOD GetBoundingClientRect(nsIDOMClientRect** out) override;
  NS_IMETHOD DispatchEvent(nsIDOMEvent* event, PRBool* out) override;

  // Used by the document for XUL text boxes and clones.
  void set_ordinal(std::uint32_t ordinal) noexcept { ordinal_ = ordinal; }
  element_t* clone_shallow(document_t* owner) const;
  std::vector<element_t*> options() const;
  bool name_matches(std::u16string_view query_lower, bool any) const noexcept;

 private:
  friend class node_t;
  friend class document_t;
  ~element_t() override;

  attribute_t* find_attr(std::u16string_view name) noexcept;
  const attribute_t* find_attr(std::u16string_view name) const noexcept;
  void set_attr_raw(std::u16string_view name, std::u16string_view value);
  void make_anonymous_input();
  void uncheck_radio_group();
  void log(action_kind_t kind, std::string name = {}, std::string value = {}, std::int32_t number = 0);

  // What the element's and its ancestors' markup say, worked out once per tree generation:
  // every size question asks it, and walking the ancestors each time made a page's sizes cost
  // its depth times over.
  struct markup_facts_t {
    std::uint64_t generation = 0;  // the page's tree generation these were worked out at
    bool connected = false;        // in its document's tree
    bool hidden = false;           // the element or an ancestor is never drawn or hidden
  };
  const markup_facts_t& markup_facts() const;
  // Whether this element's own markup hides it and everything inside it.
  bool markup_hides() const noexcept;
  // Whether it is an input of this type (lower case; any type GetType answers except "text").
  bool is_input_of_type(std::u16string_view type) const noexcept;

  std::u16string tag_;
  std::u16string tag_lower_;
  tag_kind_t tag_kind_ = tag_kind_t::other;
  bool html_ = true;
  std::vector<attribute_t> attrs_;
  std::optional<std::u16string> value_;
  std::optional<bool> checked_;
  std::optional<std::int32_t> selected_;
  layout_t layout_;
  std::optional<iface_set_t> ifaces_;
  element_t* anonymous_ = nullptr;  // owned: the inner input of a XUL text box
  document_t* content_ = nullptr;   // owned by the page: the document of a frame
  std::uint32_t ordinal_ = 0;
  mutable markup_facts_t facts_;
};

}  // namespace docmodel
