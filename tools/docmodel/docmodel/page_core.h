// The state one page shares among its objects: documents, the action log, call counts and
// injected faults, and the serial numbers of nodes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "docmodel/action.h"
#include "docmodel/calls.h"
#include "docmodel/interfaces.h"

namespace docmodel {

class document_t;
class element_t;
class node_t;

class page_core_t {
 public:
  page_core_t();
  ~page_core_t();
  page_core_t(const page_core_t&) = delete;
  page_core_t& operator=(const page_core_t&) = delete;

  void add_ref() noexcept { ++refs_; }
  void release() noexcept;

  // A new document owned by the page; host is the frame element that shows it (or null).
  document_t& new_document(std::u16string url, element_t* host, bool html = true);
  document_t* top() const noexcept { return documents_.empty() ? nullptr : documents_.front(); }
  const std::vector<document_t*>& documents() const noexcept { return documents_; }

  // Nodes by serial number (0 is never used).
  std::uint32_t register_node(node_t* node);
  void unregister_node(std::uint32_t serial) noexcept;
  node_t* node(std::uint32_t serial) const noexcept;

  // Counts the call and returns the status of a fault that fires on it (0 when none does).
  nsresult enter(const call_site_t& site, std::uint32_t serial) noexcept {
    if (site.index() >= counts_.size()) grow_counts(site.index());
    ++counts_[site.index()];
    return faults_.empty() ? NS_OK : check_faults(site, serial);
  }
  void inject(fault_t fault);
  void clear_faults() noexcept { faults_.clear(); }
  std::uint64_t calls(std::string_view name) const noexcept;
  void reset_calls() noexcept;

  // Logs the action with the unique locator of its node (frame path, position, tag).
  void log(action_t action);
  std::vector<action_t>& actions() noexcept { return actions_; }

  // The page's own script, as a page's handlers run when an element is focused or clicked:
  // called with every action right after it is logged, on the thread that caused it, and free
  // to call back into whatever caused it (a script that re-enters the browser). Null: none.
  using action_hook_t = std::function<void(const action_t& action)>;
  void set_action_hook(action_hook_t hook) { action_hook_ = std::move(hook); }

  // Counts changes to any tree or attribute of the page, so that what an element worked out
  // from its ancestors' markup is kept until something changes, as an engine keeps its layout
  // between reflows. Never 0: an element that never looked has generation 0.
  std::uint64_t tree_generation() const noexcept { return tree_generation_; }
  void tree_changed() noexcept { ++tree_generation_; }

  // Interface versions elements and documents answer unless they say otherwise.
  iface_set_t default_ifaces = kDefaultIfaces;

 private:
  void grow_counts(std::uint32_t index);
  void locate(action_t& action) const;
  nsresult check_faults(const call_site_t& site, std::uint32_t serial) noexcept;

  struct armed_fault_t {
    fault_t fault;
    std::uint64_t matched = 0;
    std::uint64_t state = 0;  // random state for the rate
  };

  std::uint32_t refs_ = 0;
  std::vector<document_t*> documents_;  // the top document first
  std::unordered_map<std::uint32_t, node_t*> nodes_;
  std::uint32_t next_serial_ = 1;
  std::uint64_t tree_generation_ = 1;
  std::vector<std::uint64_t> counts_;
  std::vector<armed_fault_t> faults_;
  std::vector<action_t> actions_;
  action_hook_t action_hook_;
};

}  // namespace docmodel
