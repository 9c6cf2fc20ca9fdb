// A text or comment node.
#pragma once

#include "docmodel/node.h"

namespace docmodel {

class text_node_t final : public dom_node_t<nsIDOMNode> {
 public:
  text_node_t(page_core_t* page, document_t* owner, node_kind_t kind, std::u16string text);
  nsIDOMNode* dom_node() noexcept override { return this; }
  NS_IMETHOD QueryInterface(const nsIID& iid, void** result) override;

 private:
  ~text_node_t() override = default;
};

}  // namespace docmodel
