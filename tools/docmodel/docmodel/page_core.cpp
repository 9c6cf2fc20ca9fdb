/*
 * Implements the shared page state: reference counting, documents, the serial registry of nodes,
 * per-site call counts, injected faults and the action log. enter counts a call and then asks
 * check_faults whether an armed fault fires. log first fills in where the node sits, through its
 * frame path and element position, then stores the action and runs the hook.
 */
#include "docmodel/page_core.h"

#include "docmodel/document.h"
#include "docmodel/element.h"
#include "docmodel/node.h"
#include "platform/utf.h"

namespace docmodel {

namespace detail {
void count_live(int delta) noexcept;
}

page_core_t::page_core_t() { detail::count_live(+1); }

page_core_t::~page_core_t() {
  // Nothing outside references any object of the page any more (each reference holds the
  // page), so every document and its tree can go.
  for (auto it = documents_.rbegin(); it != documents_.rend(); ++it) delete *it;
  detail::count_live(-1);
}

void page_core_t::release() noexcept {
  if (--refs_ == 0) delete this;
}

document_t& page_core_t::new_document(std::u16string url, element_t* host, bool html) {
  // Reserving before the allocation means that a failing reserve leaks nothing and that push_back
  // cannot throw once the document exists.
  documents_.reserve(documents_.size() + 1);
  auto* doc = new document_t(this, std::move(url), host, html);
  documents_.push_back(doc);
  return *doc;
}

std::uint32_t page_core_t::register_node(node_t* node) {
  // Serials start at 1 and only increase, so a destroyed node's serial is never given to another
  // node.
  std::uint32_t serial = next_serial_++;
  nodes_.emplace(serial, node);
  return serial;
}

void page_core_t::unregister_node(std::uint32_t serial) noexcept { nodes_.erase(serial); }

node_t* page_core_t::node(std::uint32_t serial) const noexcept {
  auto it = nodes_.find(serial);
  return it == nodes_.end() ? nullptr : it->second;
}

void page_core_t::grow_counts(std::uint32_t index) { counts_.resize(std::size_t(index) + 1, 0); }

void page_core_t::inject(fault_t fault) {
  armed_fault_t armed{std::move(fault), 0, 0};
  // Each fault's random sequence starts at its seed, so runs with the same seed fire identically.
  armed.state = armed.fault.seed;
  faults_.push_back(std::move(armed));
}

nsresult page_core_t::check_faults(const call_site_t& site, std::uint32_t serial) noexcept {
  std::string_view name = site.name();
  for (armed_fault_t& f : faults_) {
    // A call of "*" matches every call and a node of 0 matches every node.
    if (f.fault.call != "*" && f.fault.call != name) continue;
    if (f.fault.node != 0 && f.fault.node != serial) continue;
    ++f.matched;
    // With nth 3 the fault fires only on the third matching call; earlier and later matches pass.
    if (f.fault.nth != 0) {
      if (f.matched == f.fault.nth) return f.fault.status;
      continue;
    }
    if (f.fault.rate >= 1.0) return f.fault.status;
    if (f.fault.rate <= 0.0) continue;
    // splitmix64: a fixed sequence per seed, so a failing run can be repeated.
    std::uint64_t z = (f.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // u lies in [0, 1), so a rate of 0.25 fires on about a quarter of matching calls.
    double u = double(z >> 11) * (1.0 / 9007199254740992.0);
    // The first fault that fires returns at once, so faults after it do not count that call.
    if (u < f.fault.rate) return f.fault.status;
  }
  return NS_OK;
}

std::uint64_t page_core_t::calls(std::string_view name) const noexcept {
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < counts_.size(); ++i)
    if (counts_[i] && call_site_name(i) == name) total += counts_[i];
  return total;
}

void page_core_t::reset_calls() noexcept { counts_.assign(counts_.size(), 0); }

namespace {

bool is_frame(const element_t& e) {
  const std::u16string tag = platform::ascii_lower(e.tag());
  return e.is_html() && (tag == u"frame" || tag == u"iframe");
}

// The index of `e` among the elements of its document in document order that `keep` accepts;
// -1 outside the tree.
template <class Keep>
std::int32_t index_in_document(const element_t& e, Keep keep) {
  std::int32_t i = 0;
  // Elements are visited in document order, so i is the element's position among those that keep
  // accepts.
  for (const element_t* other : e.owner().elements_by_tag(e.owner(), u"*")) {
    if (!keep(*other)) continue;
    if (other == &e) return i;
    ++i;
  }
  return -1;
}

}  // namespace

void page_core_t::locate(action_t& action) const {
  const node_t* n = node(action.serial);
  if (!n) return;
  // Each step puts the host frame's index in front, so the path reads from the top document down:
  // the first frame inside the second frame of the top gives [1, 0].
  for (const document_t* doc = &n->owner(); const element_t* host = doc->host(); doc = &host->owner()) {
    const std::int32_t at = index_in_document(*host, is_frame);
    // A host outside its document's tree ends the path there.
    if (at < 0) break;
    action.frame_path.insert(action.frame_path.begin(), std::uint32_t(at));
  }
  if (const element_t* e = n->as_element()) {
    action.position = index_in_document(*e, [](const element_t&) { return true; });
    action.tag = platform::utf16_to_utf8(platform::ascii_lower(e->tag()));
  }
}

void page_core_t::log(action_t action) {
  locate(action);
  actions_.push_back(std::move(action));
  // The hook sees the action with its frame path, position and tag already filled in.
  if (!action_hook_) return;
  // Copies: the hook may replace itself, and log more actions, while it runs.
  const action_hook_t hook = action_hook_;
  const action_t logged = actions_.back();
  hook(logged);
}

}  // namespace docmodel
