/*
 * Defines the page handle, which holds one reference to a page_core_t and releases it when
 * destroyed or overwritten by a move. The constructor creates the first document, which is the top
 * document, and by_id searches documents in the order they were created.
 */
#include "docmodel/page.h"

#include "platform/utf.h"

namespace docmodel {

page_t::page_t(std::string_view url, bool skeleton) : core_(new page_core_t) {
  // The handle's reference keeps the core alive until the handle goes, independently of DOM
  // references.
  core_->add_ref();
  document_t& doc = core_->new_document(platform::utf8_to_utf16(url), nullptr, true);
  if (skeleton) doc.body();
}

page_t::~page_t() {
  // A moved-from handle holds null and releases nothing.
  if (core_) core_->release();
}

page_t::page_t(page_t&& other) noexcept : core_(std::exchange(other.core_, nullptr)) {}

page_t& page_t::operator=(page_t&& other) noexcept {
  if (this != &other) {
    if (core_) core_->release();
    core_ = std::exchange(other.core_, nullptr);
  }
  return *this;
}

nsCOMPtr<nsIDOMDocument> page_t::document() const {
  return nsCOMPtr<nsIDOMDocument>(static_cast<nsIDOMDocument*>(top().primary()));
}

element_t* page_t::by_id(std::string_view id) const {
  std::u16string wid = platform::utf8_to_utf16(id);
  // The top document is searched first, so its match hides any in a frame's document.
  for (document_t* d : core_->documents())
    if (element_t* e = d->element_by_id(wid)) return e;
  return nullptr;
}

std::vector<std::string> page_t::action_texts() const {
  std::vector<std::string> out;
  out.reserve(core_->actions().size());
  for (const action_t& a : core_->actions()) out.push_back(a.text());
  return out;
}

}  // namespace docmodel
