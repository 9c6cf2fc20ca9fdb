// A page of the document model: the top document, the documents of its frames, and what the
// code under test did to them. The handle keeps the page alive; DOM references handed out keep
// it alive too, so nothing dangles whichever goes first.
//
//   docmodel::page_t page("https://bank.test/login");
//   auto& form = page.top().body().add("form", {{"name", "login"}});
//   auto& user = form.add("input", {{"type", "text"}, {"name", "user"}});
//   nsCOMPtr<nsIDOMDocument> doc = page.document();
//   ... run the code under test on doc ...
//   EXPECT_EQ(page.action_texts(), (std::vector<std::string>{"focus input[name=user]", ...}));
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docmodel/action.h"
#include "docmodel/calls.h"
#include "docmodel/document.h"
#include "docmodel/element.h"
#include "docmodel/interfaces.h"
#include "docmodel/page_core.h"
#include "docmodel/window.h"
#include "xpcom/dom/nsIDOMDocument.h"
#include "xpcom/nsCOMPtr.h"

namespace docmodel {

class page_t {
 public:
  // A page whose top document has the given address; with skeleton, it holds html, head and
  // body elements.
  explicit page_t(std::string_view url = "about:blank", bool skeleton = true);
  ~page_t();
  page_t(page_t&& other) noexcept;
  page_t& operator=(page_t&& other) noexcept;
  page_t(const page_t&) = delete;
  page_t& operator=(const page_t&) = delete;

  document_t& top() const noexcept { return *core_->top(); }
  const std::vector<document_t*>& documents() const noexcept { return core_->documents(); }
  nsCOMPtr<nsIDOMDocument> document() const;

  // The first element with this id in the top document, then in the frames' documents.
  element_t* by_id(std::string_view id) const;
  node_t* node(std::uint32_t serial) const noexcept { return core_->node(serial); }

  // Interface versions that elements and documents answer unless told otherwise.
  void answer_by_default(iface_set_t ifaces) noexcept { core_->default_ifaces = ifaces; }

  const std::vector<action_t>& actions() const noexcept { return core_->actions(); }
  std::vector<std::string> action_texts() const;
  void clear_actions() noexcept { core_->actions().clear(); }

  void inject(fault_t fault) { core_->inject(std::move(fault)); }
  void clear_faults() noexcept { core_->clear_faults(); }
  // How often a DOM call ("interface::method") was made on this page.
  std::uint64_t calls(std::string_view name) const noexcept { return core_->calls(name); }
  void reset_calls() noexcept { core_->reset_calls(); }

  page_core_t& core() const noexcept { return *core_; }

 private:
  page_core_t* core_;
};

}  // namespace docmodel
