// A model document: an HTML (or XUL) document with its address, scroll position, zoom, the
// window that shows it and, for a frame's document, the frame element that hosts it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "docmodel/element.h"
#include "docmodel/node.h"
#include "xpcom/dom/nsIDOMDocumentEvent.h"
#include "xpcom/dom/nsIDOMDocumentView.h"
#include "xpcom/dom/nsIDOMDocumentXBL.h"
#include "xpcom/dom/nsIDOMEventTarget.h"
#include "xpcom/dom/nsIDOMHTMLDocument.h"

namespace docmodel {

class window_t;

class document_t final
    : public dom_node_t<nsIDOMHTMLDocument, nsIDOMDocumentView, nsIDOMDocumentEvent, nsIDOMDocumentXBL_1_8,
                        nsIDOMDocumentXBL_1_9, nsIDOMEventTarget> {
 public:
  document_t(page_core_t* page, std::u16string url, element_t* host, bool html);

  // --- Builder ----------------------------------------------------------------------------
  // The root element, created when missing.
  element_t& root(std::string_view tag = "html");
  // The body element, created (with html and head) when missing.
  element_t& body();
  element_t& head();
  // A new element of this document that is not yet in its tree.
  element_t& create(std::string_view tag, bool html_element = true);
  document_t& set_url(std::string_view url);
  document_t& set_scroll(std::int32_t x, std::int32_t y);
  document_t& set_scale(float screen_pixels_per_css_pixel);
  // Answer only these document interfaces (xbl18, xbl19); elements keep their own setting.
  document_t& answer(iface_set_t ifaces);

  // --- Inspection -------------------------------------------------------------------------
  const std::u16string& url() const noexcept { return url_; }
  bool is_html() const noexcept { return html_; }
  std::int32_t scroll_x() const noexcept { return scroll_x_; }
  std::int32_t scroll_y() const noexcept { return scroll_y_; }
  float scale() const noexcept { return scale_; }
  iface_set_t ifaces() const noexcept;
  // The frame element that shows this document; null for the top document.
  element_t* host() const noexcept;
  window_t& window() noexcept { return *window_; }
  element_t* document_element() const noexcept;
  element_t* element_by_id(std::u16string_view id) const noexcept;
  // Elements with the tag (lower-case query; "*" for all) under `under`, in document order.
  std::vector<element_t*> elements_by_tag(const node_t& under, std::u16string_view tag) const;
  std::uint32_t next_ordinal() noexcept { return next_ordinal_++; }

  nsIDOMNode* dom_node() noexcept override { return primary(); }
  nsIDOMHTMLDocument* primary() noexcept { return static_cast<nsIDOMHTMLDocument*>(this); }

  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;
  // nsIDOMDocument
  NS_IMETHOD GetDocumentElement(nsIDOMElement** out) override;
  NS_IMETHOD GetElementsByTagName(const nsAString& name, nsIDOMNodeList** out) override;
  NS_IMETHOD GetElementById(const nsAString& id, nsIDOMElement** out) override;
  NS_IMETHOD CreateElement(const nsAString& tag, nsIDOMElement** out) override;
  // nsIDOMHTMLDocument
  NS_IMETHOD GetURL(nsAString& out) override;
  NS_IMETHOD GetTitle(nsAString& out) override;
  // nsIDOMDocumentView, nsIDOMDocumentEvent, nsIDOMEventTarget
  NS_IMETHOD GetDefaultView(nsIDOMAbstractView** out) override;
  NS_IMETHOD CreateEvent(const nsAString& type, nsIDOMEvent** out) override;
  NS_IMETHOD DispatchEvent(nsIDOMEvent* event, PRBool* out) override;
  // nsIDOMDocumentXBL (both versions)
  NS_IMETHOD GetAnonymousElementByAttribute(nsIDOMElement* element, const nsAString& name, const nsAString& value,
                                            nsIDOMElement** out) override;

 private:
  friend class page_core_t;
  ~document_t() override;
  void on_unreferenced() noexcept override {}  // the page owns its documents

  std::u16string url_;
  bool html_;
  std::int32_t scroll_x_ = 0, scroll_y_ = 0;
  float scale_ = 1.0f;
  std::optional<iface_set_t> ifaces_;
  std::uint32_t host_ = 0;  // serial number of the hosting frame element
  window_t* window_;        // owned
  std::uint32_t next_ordinal_ = 0;
  // The elements of the tree in document order, kept until the page changes: an engine keeps
  // its tag lists between changes, and every list asked of the whole document is read from
  // this one instead of walking the tree again.
  struct element_order_t {
    std::uint64_t generation = 0;
    std::vector<element_t*> elements;
  };
  mutable element_order_t order_;
};

}  // namespace docmodel
