#include "scenario.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "docmodel/object.h"
#include "docmodel/page_core.h"
#include "docmodel/snapshot.h"
#include "icon_menu.h"
#include "include_extension/controls/Controls.h"
#include "platform/gui_counts_win32.h"
#include "platform/utf.h"
#include "platform/win32_raii.h"
#include "qvfflab/page_picture.h"
#include "step_clock.h"
#include "xpcom/ns_string.h"
#include "xpcom/single_interface.h"

namespace devbrowser {
namespace {

// The browser object handed to the component; the component only tests it for null.
class browser_object_t final : public xpcom::single_interface_t<browser_object_t, nsISupports> {};

// Out arguments start from these so that a method that leaves them alone shows it.
constexpr PRInt32 kUnsetInt = -1;
// A text out argument starts as this, so a printed "(unset)" shows that the component never wrote
// it.
constexpr char16_t kUnsetText[] = u"(unset)";

std::string text(const xpcom::ns_string_t& s) { return s.utf8(); }

// A whole decimal number of milliseconds, or nothing.
std::optional<std::uint32_t> milliseconds(const std::string& word) {
  // from_chars takes only plain decimal digits: "250" gives 250, while "25ms" fails the end check,
  // "-5" and "+5" fail to parse, and "4294967296" overflows std::uint32_t and fails with
  // result_out_of_range.
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc{} || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return value;
}

// Names a step of the scenario for the longest-step record: the browser window it acted on and
// its words.
std::string window_step_text(const std::string& window, const std::vector<std::string>& words) {
  // For window "main" and words {"load", "a"} this gives "main: load a"; with no window selected
  // it gives "no window: load a".
  std::string text = (window.empty() ? std::string("no window") : window) + ":";
  for (const std::string& word : words) text += " " + word;
  return text;
}

// The first element with that id in the page's documents (top first, then frames), else the
// first with that name.
docmodel::element_t* find_element(docmodel::node_t& node, std::u16string_view name) {
  // Depth-first in document order, so the first element whose name attribute equals the name
  // exactly wins; an element with no name attribute never matches, because an empty optional
  // differs from any value.
  for (docmodel::node_t* child : node.children()) {
    if (docmodel::element_t* e = child->as_element()) {
      if (e->attribute(u"name") == std::optional<std::u16string>(std::u16string(name))) return e;
    }
    if (docmodel::element_t* found = find_element(*child, name)) return found;
  }
  return nullptr;
}

docmodel::element_t* element_of(docmodel::page_t& page, const std::string& id_or_name) {
  // An id match in any document takes precedence; only when none matches are the documents
  // searched by name, after one UTF-8 to UTF-16 conversion of the word.
  if (docmodel::element_t* e = page.by_id(id_or_name)) return e;
  const std::u16string name = platform::utf8_to_utf16(id_or_name);
  for (docmodel::document_t* d : page.documents())
    if (docmodel::element_t* e = find_element(*d, name)) return e;
  return nullptr;
}

// The process's kernel handles and committed private memory. Where the system does not count
// the handles (Wine answers 0), the handle values that name a live handle are counted; the
// private memory is the committed private pages, walked region by region.
struct process_holdings_t {
  DWORD handles = 0;
  std::uint64_t private_bytes = 0;
};

process_holdings_t process_holdings() {
  process_holdings_t held;
  // A failed call and an answer of 0 both lead to the fallback, which counts the handle values
  // that GetHandleInformation accepts.
  if (!::GetProcessHandleCount(::GetCurrentProcess(), &held.handles) || held.handles == 0) {
    held.handles = platform::win32::probe_handles(4, 4, [](std::uintptr_t h) {
      DWORD flags = 0;
      return ::GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags) != FALSE;
    });
  }
  MEMORY_BASIC_INFORMATION region{};
  // Starts at address 0; each VirtualQuery describes the region holding the address, and the next
  // query starts at that region's end, until VirtualQuery no longer fills the record past the top
  // of the address space.
  for (const char* at = nullptr; ::VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) held.private_bytes += region.RegionSize;
    // A region of size 0 would leave the address where it is, so the walk stops instead of
    // looping.
    if (region.RegionSize == 0) break;
  }
  return held;
}

}  // namespace

// The browser object lives as long as the scenario, or until finish drops it, so every step that
// passes it hands the component the same object.
scenario_t::scenario_t(component_host_t& host) : host_(host), browser_(new browser_object_t) {}

scenario_t::~scenario_t() = default;

nsISupports* scenario_t::document(const std::string& name) {
  // "null" lets a step pass a null document on purpose; an unknown name also gives null, so
  // callers check the name with need_doc first.
  if (name == "null") return nullptr;
  auto it = documents().documents.find(name);
  return it == documents().documents.end() ? nullptr : it->second.get();
}

docmodel::page_t* scenario_t::page(const std::string& name) {
  auto it = documents().pages.find(name);
  if (it != documents().pages.end()) return &it->second;
  std::printf("error: no document '%s'\n", name.c_str());
  return nullptr;
}

namespace {

// One action as a JSON object, for programs that repeat the actions on a live page.
std::string action_json(const std::string& doc_name, const docmodel::action_t& a) {
  // Fields common to every action; the switch below adds those that only some kinds carry.
  nlohmann::json j = {{"doc", doc_name},
                      {"document", a.document},
                      {"frame", a.frame_path},
                      {"position", a.position},
                      {"tag", a.tag},
                      {"action", docmodel::kind_name(a.kind)},
                      {"target", a.target},
                      {"text", a.text()}};
  switch (a.kind) {
    case docmodel::action_kind_t::set_value: j["value"] = a.value; break;
    case docmodel::action_kind_t::set_checked:
    case docmodel::action_kind_t::set_selected_index: j["number"] = a.number; break;
    // The comma operator sets both fields in one statement.
    case docmodel::action_kind_t::set_attribute: j["name"] = a.name, j["value"] = a.value; break;
    case docmodel::action_kind_t::remove_attribute:
    case docmodel::action_kind_t::create_event: j["name"] = a.name; break;
    case docmodel::action_kind_t::dispatch_event:
      j["name"] = a.name;
      j["event"] = {{"bubbles", a.event.can_bubble}, {"cancelable", a.event.cancelable},
                    {"keyCode", a.event.key_code}, {"charCode", a.event.char_code},
                    {"ctrl", a.event.ctrl}, {"alt", a.event.alt}, {"shift", a.event.shift}, {"meta", a.event.meta}};
      break;
    default: break;
  }
  // Compact output on one line; invalid UTF-8 in any text is replaced rather than making dump
  // throw, so one odd value cannot abort the step.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void scenario_t::print_actions(const std::string& name, docmodel::page_t& page, bool json) {
  const auto& actions = page.actions();
  // The counter is created at 0 on first use and advanced by reference, so each call prints only
  // actions logged since the last call: with 3 actions and a counter of 0 it prints three and
  // leaves 3, and the next call prints only newer ones.
  std::size_t& shown = documents().actions_shown[name];
  for (; shown < actions.size(); ++shown) {
    const docmodel::action_t& a = actions[shown];
    if (json)
      std::printf("action-json %s\n", action_json(name, a).c_str());
    else
      std::printf("action %s [%s] %s\n", name.c_str(), a.document.c_str(), a.text().c_str());
  }
}

nsISupports* scenario_t::browser(const std::vector<std::string>& words) const {
  // The word may stand anywhere in the step, and it makes the component receive a null browser.
  for (const auto& w : words)
    if (w == "nobrowser") return nullptr;
  return browser_.get();
}

bool scenario_t::run(std::istream& in) {
  bool ok = true;
  std::string line;
  while (std::getline(in, line)) {
    // A comment starts with a word that begins with "#"; a "#" inside a word belongs to it (a
    // quick-link address carries its number after "#id=").
    for (std::size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1)) {
      if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
        line.erase(hash);
        break;
      }
    }
    std::istringstream split(line);
    std::vector<std::string> words;
    for (std::string w; split >> w;) words.push_back(w);
    // Blank and comment-only lines are skipped; a failing step makes run return false but the
    // later steps still run.
    if (words.empty()) continue;
    if (!step(words)) ok = false;
    // Flushed after each step so that its output is written before the next step starts, even when
    // stdout is a pipe.
    std::fflush(stdout);
  }
  return ok;
}

bool scenario_t::step(const std::vector<std::string>& w) {
  const std::string& cmd = w[0];
  // A missing word reads as an empty string, so each step checks or rejects "" itself.
  auto arg = [&](std::size_t i) -> std::string { return i < w.size() ? w[i] : std::string(); };
  auto need_doc = [&](std::size_t i) -> bool {
    // "null" passes, so a step can hand the component a null document.
    if (arg(i) == "null" || documents().documents.count(arg(i))) return true;
    std::printf("error: no document '%s'\n", arg(i).c_str());
    return false;
  };
  IQVAgentClient* c = host_.client();
  // The steps listed here never call the component, so they run even when no window or component
  // is selected.
  bool needs_client = cmd != "page" && cmd != "blank" && cmd != "prompt-doc" && cmd != "prompt" && cmd != "agent" &&
                      cmd != "attr" && cmd != "echo" && cmd != "pump" && cmd != "forget" && cmd != "actions" &&
                      cmd != "value" && cmd != "wait" && cmd != "wait-until" && cmd != "client" &&
                      cmd != "menu-command" && cmd != "agent-action" && cmd != "timed" && cmd != "hook" &&
                      cmd != "picture" && cmd != "window" && cmd != "select-window" && cmd != "close-window" &&
                      cmd != "resources" && cmd != "longest-step";
  if (needs_client && !c) {
    std::printf("error: no component for '%s'\n", cmd.c_str());
    return false;
  }
  // A step that calls the component and returns is one step of the thread; the steps that
  // handle messages time each message (and activate-timed its call) themselves.
  const bool calls_component = needs_client && cmd != "activate-timed" && cmd != "marks";
  // The window name is taken before the step runs, so the record names the window the step acted
  // on.
  const std::string window = host_.window_name();
  const stopwatch_t watch;
  // Runs on every way out of step, including the returns from the nested helpers and after a
  // caught exception; the text is built only when record_step asks for it.
  const auto record = platform::win32::scope_exit([&]() noexcept {
    if (calls_component) record_step(watch.elapsed_ms(), [&] { return window_step_text(window, w); });
  });

  try {
    if (cmd == "page") {  // page NAME SNAPSHOT-FILE
      const tool_work_t tool;
      window_documents_t& d = documents();
      // insert_or_assign replaces a page of the same name, and the document is then taken from the
      // page stored in the map, not from the temporary that was moved in.
      d.pages.insert_or_assign(arg(1), docmodel::load_snapshot(std::filesystem::u8path(arg(2))));
      d.documents[arg(1)] = d.pages.at(arg(1)).document();
      std::printf("page %s loaded\n", arg(1).c_str());
    } else if (cmd == "blank") {  // blank NAME URL
      const tool_work_t tool;
      window_documents_t& d = documents();
      d.pages.insert_or_assign(arg(1), docmodel::page_t(arg(2)));
      d.documents[arg(1)] = d.pages.at(arg(1)).document();
      std::printf("page %s created\n", arg(1).c_str());
    } else if (cmd == "prompt-doc") {  // prompt-doc NAME: the document of a prompt (not HTML)
      // A page with no HTML document of its own; the prompt's document is added to its core with
      // the dialog address and a root element "window".
      docmodel::page_t page("about:blank", false);
      auto& doc = page.core().new_document(u"chrome://global/content/commonDialog.xul", nullptr, false);
      doc.root("window");
      // The document pointer is taken before the page is moved into the map.
      documents().documents[arg(1)] = doc.primary();
      documents().pages.insert_or_assign(arg(1), std::move(page));
      std::printf("page %s created\n", arg(1).c_str());
    } else if (cmd == "forget") {
      // All three records go, so a later page of the same name starts its action count again at 0.
      documents().documents.erase(arg(1));
      documents().pages.erase(arg(1));
      documents().actions_shown.erase(arg(1));
    } else if (cmd == "prompt") {  // prompt open|close
      if (arg(1) == "open") std::printf("prompt %s\n", host_.open_prompt() ? "open" : "failed");
      else host_.close_prompt(), std::printf("prompt closed\n");
    } else if (cmd == "agent") {  // agent open|close
      if (arg(1) == "open") std::printf("agent %s\n", host_.open_agent_window() ? "open" : "failed");
      else host_.close_agent_window(), std::printf("agent closed\n");
    } else if (cmd == "client") {  // client open|close: the stand-in message window
      if (arg(1) == "open") std::printf("client %s\n", host_.open_stand_in_client() ? "open" : "failed");
      else host_.close_stand_in_client(), std::printf("client closed\n");
    } else if (cmd == "window") {  // window NAME: another browser window, with its own component
      // The window steps print through the host and return its answer as the step's result.
      return host_.open_window(arg(1));
    } else if (cmd == "select-window") {  // select-window NAME: later steps act on that window
      return host_.select_window(arg(1));
    } else if (cmd == "close-window") {  // close-window NAME: its component released, its documents dropped
      const bool closed = host_.close_window(arg(1));
      // Only a window that really closed has its documents dropped.
      if (closed) windows_.erase(arg(1));
      return closed;
    } else if (cmd == "resources") {  // what the process holds, for long runs that look for leaks
      const tool_work_t tool;
      const process_holdings_t held = process_holdings();
      const platform::win32::gui_counts_t gui = platform::win32::gui_counts();
      // The private memory is shown in whole kilobytes, rounded down.
      std::printf("resources handles=%lu gdi=%lu user=%lu private_kb=%llu\n", static_cast<unsigned long>(held.handles),
                  static_cast<unsigned long>(gui.gdi), static_cast<unsigned long>(gui.user),
                  static_cast<unsigned long long>(held.private_bytes / 1024));
    } else if (cmd == "longest-step") {  // the longest single step of this thread since the last look
      const longest_step_t longest = take_longest_step();
      // A negative time means no step has been recorded since the last look.
      if (longest.ms < 0) std::printf("longest-step none\n");
      else std::printf("longest-step ms=%.3f %s\n", longest.ms, longest.what.c_str());
      // The longest a message sent to this thread waited for its answer, which a modal loop of
      // the thread's own (the icon's menu) gives while its step lasts.
      const double unanswered = take_longest_unanswered_ms();
      if (unanswered < 0) std::printf("longest-unanswered none\n");
      else std::printf("longest-unanswered ms=%.3f\n", unanswered);
    } else if (cmd == "marks") {
      std::printf("marks %s\n", host_.marks().c_str());
    } else if (cmd == "pump") {
      component_host_t::pump();
    } else if (cmd == "actions") {  // actions NAME [json]: what was done to the page since the last time
      docmodel::page_t* p = page(arg(1));
      if (!p) return false;
      // The second word must be absent or exactly "json"; anything else fails the step before any
      // action is printed.
      if (!arg(2).empty() && arg(2) != "json") {
        std::printf("error: actions takes a document and optionally 'json', not '%s'\n", arg(2).c_str());
        return false;
      }
      print_actions(arg(1), *p, arg(2) == "json");
      std::printf("actions %s end\n", arg(1).c_str());
    } else if (cmd == "value") {  // value NAME ID-OR-NAME
      docmodel::page_t* p = page(arg(1));
      if (!p) return false;
      docmodel::element_t* e = element_of(*p, arg(2));
      if (!e) {
        std::printf("error: no element '%s' in '%s'\n", arg(2).c_str(), arg(1).c_str());
        return false;
      }
      std::printf("value %s %s value=%s checked=%d selectedIndex=%d\n", arg(1).c_str(), arg(2).c_str(),
                  platform::utf16_to_utf8(e->value()).c_str(), e->checked() ? 1 : 0, int(e->selected_index()));
    } else if (cmd == "wait") {  // wait MS
      auto ms = milliseconds(arg(1));
      if (!ms) {
        std::printf("error: wait needs milliseconds, not '%s'\n", arg(1).c_str());
        return false;
      }
      // With no done test the pump runs for the whole time.
      component_host_t::pump_until(*ms, nullptr);
      std::printf("wait %u done\n", unsigned(*ms));
    } else if (cmd == "wait-until") {  // wait-until action NAME MS | wait-until agent-message MS
      const bool on_action = arg(1) == "action";
      if (!on_action && arg(1) != "agent-message") {
        std::printf("error: wait-until waits for 'action NAME' or 'agent-message', not '%s'\n", arg(1).c_str());
        return false;
      }
      // The time sits one word later in the action form, where NAME takes the second word.
      auto ms = milliseconds(arg(on_action ? 3 : 2));
      if (!ms) {
        std::printf("error: wait-until needs milliseconds, not '%s'\n", arg(on_action ? 3 : 2).c_str());
        return false;
      }
      std::string label = on_action ? "action " + arg(2) : "agent-message";
      bool happened = false;
      if (on_action) {
        docmodel::page_t* p = page(arg(2));
        if (!p) return false;
        // Counts as happened once the page holds more actions than "actions" has printed, so an
        // action logged before this step but not yet printed makes it succeed at once: with 2
        // printed and 3 logged it returns without waiting.
        const std::size_t& shown = documents().actions_shown[arg(2)];
        happened = component_host_t::pump_until(*ms, [&] { return p->actions().size() > shown; });
      } else {
        // Taken before pumping, so only messages forwarded during the wait count.
        const std::uint64_t before = component_host_t::agent_messages_forwarded();
        happened = component_host_t::pump_until(*ms, [&] { return component_host_t::agent_messages_forwarded() > before; });
      }
      std::printf("wait-until %s %s\n", label.c_str(), happened ? "happened" : "timed out");
    } else if (cmd == "echo") {
      std::string rest;
      // The words are joined with single spaces, so the line's own spacing is not kept.
      for (std::size_t i = 1; i < w.size(); ++i) rest += (i > 1 ? " " : "") + w[i];
      std::printf("%s\n", rest.c_str());
    } else if (cmd == "attr") {  // attr DOC NAME
      if (!need_doc(1)) return false;
      // For a null or non-DOM document the root stays null and nothing is asked, so the printed
      // value is whatever value already holds.
      nsCOMPtr<nsIDOMDocument> doc = do_QueryInterface(document(arg(1)));
      nsCOMPtr<nsIDOMElement> root;
      if (doc) doc->GetDocumentElement(getter_AddRefs(root));
      xpcom::ns_string_t value;
      if (root) root->GetAttribute(xpcom::ns_string_t::from_utf8(arg(2)), value);
      std::printf("attr %s %s=%s\n", arg(1).c_str(), arg(2).c_str(), text(value).c_str());
    } else if (cmd == "initialize") {
      print_rv("Initialize", c->Initialize(0));
    } else if (cmd == "uninitialize") {
      print_rv("Uninitialize", c->Uninitialize(0));
    } else if (cmd == "load") {
      if (!need_doc(1)) return false;
      print_rv("OnLoad", c->OnLoad(browser(w), document(arg(1)), 0));
    } else if (cmd == "unload") {
      if (!need_doc(1)) return false;
      print_rv("OnUnload", c->OnUnload(browser(w), document(arg(1)), 0));
    } else if (cmd == "activate") {
      if (!need_doc(1)) return false;
      print_rv("OnActivate", c->OnActivate(browser(w), document(arg(1)), 0));
    } else if (cmd == "deactivate") {
      print_rv("OnDeactivate", c->OnDeactivate(0));
    } else if (cmd == "window-load") {  // window-load DOC OPENER-URL
      if (!need_doc(1)) return false;
      xpcom::ns_string_t opener = xpcom::ns_string_t::from_utf8(arg(2));
      // Starts at -1 so that an untouched out argument prints -1 rather than a plausible 0 or 1.
      PRBool handled = kUnsetInt;
      print_rv("OnWindowLoad", c->OnWindowLoad(browser(w), document(arg(1)), opener, &handled));
      std::printf("OnWindowLoad.handled=%d\n", int(handled));
    } else if (cmd == "window-unload") {
      if (!need_doc(1)) return false;
      PRBool handled = kUnsetInt;
      print_rv("OnWindowUnload", c->OnWindowUnload(browser(w), document(arg(1)), 0, &handled));
      std::printf("OnWindowUnload.handled=%d\n", int(handled));
    } else if (cmd == "modified") {  // modified DOC [ELEMENT-ID]: the root element or that element
      if (!need_doc(1)) return false;
      nsCOMPtr<nsIDOMDocument> doc = do_QueryInterface(document(arg(1)));
      nsCOMPtr<nsIDOMElement> element;
      // Without an element id the root element is passed; with one, GetElementById's answer, which
      // may be null and is passed on as it is.
      if (doc && arg(2).empty()) doc->GetDocumentElement(getter_AddRefs(element));
      if (doc && !arg(2).empty()) doc->GetElementById(xpcom::ns_string_t::from_utf8(arg(2)), getter_AddRefs(element));
      PRBool has_controls = kUnsetInt;
      print_rv("OnDOMNodeModified", c->OnDOMNodeModified(element, &has_controls));
      std::printf("OnDOMNodeModified.has_controls=%d\n", int(has_controls));
    } else if (cmd == "profile-link") {  // profile-link DOC URL
      if (!need_doc(1)) return false;
      xpcom::ns_string_t in = xpcom::ns_string_t::from_utf8(arg(2));
      xpcom::ns_string_t out(kUnsetText);
      PRInt32 found = kUnsetInt;
      print_rv("OnProfileLink", c->OnProfileLink(document(arg(1)), 0, in, out, &found));
      std::printf("OnProfileLink.out=%s\n", text(out).c_str());
      std::printf("OnProfileLink.found=%d\n", int(found));
    } else if (cmd == "quick-link") {  // quick-link URL
      xpcom::ns_string_t in = xpcom::ns_string_t::from_utf8(arg(1));
      xpcom::ns_string_t out(kUnsetText);
      print_rv("QuickLinkToProfileLink", c->QuickLinkToProfileLink(in, out));
      std::printf("QuickLinkToProfileLink.out=%s\n", text(out).c_str());
    } else if (cmd == "menu-command") {  // menu-command N: what the icon menu posts
      return menu_command(w);
    } else if (cmd == "agent-action") {  // agent-action NAME [MS]: what the Agent's hook posts
      return agent_action(w);
    } else if (cmd == "activate-timed") {  // activate-timed NAME MS [dofillin]
      return activate_timed(w);
    } else if (cmd == "picture") {  // picture NAME OUT.html [--show-values]
      const tool_work_t tool;
      return picture(w);
    } else if (cmd == "release") {
      host_.release_component();
    } else if (cmd == "drop-reference") {
      host_.drop_reference();
    } else if (cmd == "timed") {  // timed STEP...
      return timed(w);
    } else if (cmd == "hook") {  // hook NAME focus|click STEP...
      return hook(w);
    } else {
      std::printf("error: unknown step '%s'\n", cmd.c_str());
      return false;
    }
  } catch (const std::exception& e) {
    std::printf("error: %s: %s\n", cmd.c_str(), e.what());
    return false;
  }
  return true;
}

bool scenario_t::menu_command(const std::vector<std::string>& w) {
  // Parsed with the millisecond parser, so only a non-negative decimal number is taken as a
  // command.
  const auto command = milliseconds(w.size() > 1 ? w[1] : std::string());
  if (!command) {
    std::printf("error: menu-command needs a command number\n");
    return false;
  }
  // The wait for the menu defaults to 5000 ms when no third word is given.
  const auto ms = milliseconds(w.size() > 2 ? w[2] : "5000");
  if (!ms) {
    std::printf("error: menu-command needs milliseconds, not '%s'\n", w[2].c_str());
    return false;
  }
  // Fails early when the browser window's "QVMAX_FFClient" names no window.
  if (!host_.component_window()) {
    std::printf("error: menu-command: the component has no message window\n");
    return false;
  }
  // As the user does it: a click on the icon opens its menu, a click on the item chooses it.
  const menu_choice_t choice = choose_icon_command(host_.top_level(), static_cast<std::int32_t>(*command), *ms);
  std::printf("menu-command %u %s\n", unsigned(*command), menu_choice_text(choice));
  // Only a chosen item counts as success; the other outcomes are printed and fail the step.
  return choice == menu_choice_t::chosen;
}

bool scenario_t::timed(const std::vector<std::string>& w) {
  if (w.size() < 2) {
    std::printf("error: timed needs a step\n");
    return false;
  }
  // The inner step is run through step, so it is checked, timed and recorded as any step, and may
  // itself be another timed.
  const std::vector<std::string> inner(w.begin() + 1, w.end());
  const stopwatch_t watch;
  const bool ok = step(inner);
  std::printf("timed %s ms=%.1f\n", inner[0].c_str(), watch.elapsed_ms());
  return ok;
}

bool scenario_t::hook(const std::vector<std::string>& w) {
  const std::string name = w.size() > 1 ? w[1] : std::string();
  const std::string kind = w.size() > 2 ? w[2] : std::string();
  docmodel::page_t* p = page(name);
  if (!p) return false;
  // Needs a known page, the kind focus or click, and at least one word of inner step.
  if ((kind != "focus" && kind != "click") || w.size() < 4) {
    std::printf("error: hook needs NAME, focus or click, and a step\n");
    return false;
  }
  const docmodel::action_kind_t wanted = kind == "focus" ? docmodel::action_kind_t::focus : docmodel::action_kind_t::click;
  const std::vector<std::string> inner(w.begin() + 3, w.end());
  docmodel::page_core_t& core = p->core();
  // The inner words are copied into the hook, because the step's words are gone by the time an
  // action fires it.
  core.set_action_hook([this, &core, wanted, inner, name, kind](const docmodel::action_t& action) {
    if (action.kind != wanted) return;
    // Cleared before the inner step runs, so actions that step causes on this page cannot fire the
    // hook again; the inner step's result is ignored.
    core.set_action_hook(nullptr);  // once
    std::printf("hook %s %s: %s\n", name.c_str(), kind.c_str(), inner[0].c_str());
    step(inner);
    std::fflush(stdout);
  });
  std::printf("hook %s %s set\n", name.c_str(), kind.c_str());
  return true;
}

bool scenario_t::agent_action(const std::vector<std::string>& w) {
  static const struct {
    const char* name;
    int code;
    // The code travels as lParam; an action that replies also gets the reply window as wParam, and
    // the wait watches for its reply instead of for the forwarding.
    bool replies;
  } actions[] = {{"dofillin", 1, true}, {"checklogin", 2, true}, {"starttraining", 3, false}, {"cacheupdated", 4, false}};
  const std::string name = w.size() > 1 ? w[1] : std::string();
  const auto* action = std::find_if(std::begin(actions), std::end(actions), [&](const auto& a) { return name == a.name; });
  if (action == std::end(actions)) {
    std::printf("error: agent-action takes dofillin, checklogin, starttraining or cacheupdated, not '%s'\n", name.c_str());
    return false;
  }
  const auto ms = milliseconds(w.size() > 2 ? w[2] : "10000");
  if (!ms) {
    std::printf("error: agent-action needs milliseconds, not '%s'\n", w[2].c_str());
    return false;
  }
  HWND reply = action->replies ? host_.reply_window() : nullptr;
  if (action->replies && !reply) {
    std::printf("error: agent-action: no reply window\n");
    return false;
  }
  // Registered once; every later call reuses the message number.
  static const UINT message = ::RegisterWindowMessageW(L"WM_QV_ACTIONREQUEST_FRHOOK");
  // Both counts are taken before posting, so the wait looks only for an increase caused by this
  // message.
  const std::uint64_t replies = component_host_t::replies_received();
  const std::uint64_t forwarded = component_host_t::agent_messages_forwarded();
  // To the browser window, which forwards it to the component's message window as the hook does.
  if (!::PostMessageW(host_.top_level(), message, reinterpret_cast<WPARAM>(reply), action->code)) {
    std::printf("error: agent-action: cannot post to the browser window\n");
    return false;
  }
  bool done;
  if (action->replies) {
    done = component_host_t::pump_until(*ms, [&] { return component_host_t::replies_received() > replies; });
    std::printf("agent-action %s %s\n", action->name, done ? "replied" : "no reply");
  } else {
    done = component_host_t::pump_until(*ms, [&] { return component_host_t::agent_messages_forwarded() > forwarded; });
    std::printf("agent-action %s %s\n", action->name, done ? "handled" : "not forwarded");
  }
  // A timeout is only printed; the step still succeeds.
  return true;
}

bool scenario_t::activate_timed(const std::vector<std::string>& w) {
  const std::string name = w.size() > 1 ? w[1] : std::string();
  const auto ms = milliseconds(w.size() > 2 ? w[2] : std::string());
  docmodel::page_t* p = page(name);
  if (!p) return false;
  if (!ms) {
    std::printf("error: activate-timed needs milliseconds\n");
    return false;
  }
  IQVAgentClient* c = host_.client();
  const bool ask_fillin = w.size() > 3 && w[3] == "dofillin";
  HWND reply = ask_fillin ? host_.reply_window() : nullptr;
  // Starts at the current count, so only actions caused from here on are timed.
  std::size_t seen = p->actions().size();
  double last_write = -1, submitted = -1;
  const stopwatch_t since_call;
  auto elapsed_ms = [&] { return since_call.elapsed_ms(); };
  // Each write moves last_write; submitted is set once, at the first click or dispatched event
  // after a write. With writes at 3.1 and 4.0 ms and a click at 4.5 ms it gives last-write=4.0 and
  // submit=4.5; a click before any write is ignored.
  auto watch = [&] {
    const auto& actions = p->actions();
    for (; seen < actions.size(); ++seen) {
      switch (actions[seen].kind) {
        case docmodel::action_kind_t::set_value:
        case docmodel::action_kind_t::set_checked:
        case docmodel::action_kind_t::set_selected_index: last_write = elapsed_ms(); break;
        case docmodel::action_kind_t::click:
        case docmodel::action_kind_t::dispatch_event:
          if (last_write >= 0 && submitted < 0) submitted = elapsed_ms();
          break;
        default: break;
      }
    }
    // True ends the pump as soon as a submit has been seen.
    return submitted >= 0;
  };
  const nsresult rv = c->OnActivate(browser(w), document(name), 0);
  // The time the call itself took, since the stopwatch started just before it.
  const double returned = elapsed_ms();
  // Only the OnActivate call is recorded, not the wait that follows.
  record_step(returned, [&] { return window_step_text(host_.window_name(), w) + " (OnActivate)"; });
  if (ask_fillin) {
    // The Agent asks for the fill-in as soon as the page is shown, as its hook does.
    static const UINT message = ::RegisterWindowMessageW(L"WM_QV_ACTIONREQUEST_FRHOOK");
    ::PostMessageW(host_.top_level(), message, reinterpret_cast<WPARAM>(reply), 1);
  }
  // Called once before pumping so that actions logged during OnActivate itself are counted.
  watch();
  component_host_t::pump_until(*ms, watch);
  print_rv("OnActivate", rv);
  // No write was seen before the wait ended, so there is no fill-in to time.
  if (last_write < 0) std::printf("timing %s returned=%.3f no-fill-in\n", name.c_str(), returned);
  else
    std::printf("timing %s returned=%.3f last-write=%.3f submit=%.3f\n", name.c_str(), returned, last_write, submitted);
  return true;
}

bool scenario_t::picture(const std::vector<std::string>& w) {
  namespace pic = qvfflab::picture;
  const std::string name = w.size() > 1 ? w[1] : std::string();
  const std::string out = w.size() > 2 ? w[2] : std::string();
  const bool show_values = w.size() > 3 && w[3] == "--show-values";
  // "picture a out.html x" and any fifth word are rejected, as is a missing output file.
  if (out.empty() || (w.size() > 3 && !show_values) || w.size() > 4) {
    std::printf("error: picture takes NAME OUT.html [--show-values]\n");
    return false;
  }
  docmodel::page_t* p = page(name);
  if (!p) return false;
  // The controls as the component collects them, and what the page's log says was written
  // into them; values written show as dots unless asked for, passwords always.
  qvext::controls::ffcontrols controls(p->document());
  controls.snapshot("");
  pic::picture_t picture = pic::page_picture(*p, controls, true);
  picture.page = name;
  const pic::page_geometry_t geometry(*p);
  const pic::fill_log_t log = pic::read_fill_log(*p, controls);
  pic::mark_fill(picture, geometry, *p, log, show_values);

  pic::section_t writes{"Fill-in", "What the page's action log holds, in order.", {"document", "element", "what", "control"}, {}};
  for (const pic::written_t& x : log.writes) {
    // A value written into a control of kind "psw" is treated as a password and always hidden.
    const bool password = x.control && picture.controls[*x.control].kind == "psw";
    // The control column shows the matched control's index as "#N", or "none" when the write
    // matched no control.
    writes.rows.push_back({x.action->document, x.action->target, pic::written_text(*x.action, password, show_values),
                           x.control ? "#" + std::to_string(*x.control) : "none"});
  }
  std::string submit = "no submit";
  // A submit by click names the clicked target; any other submit is reported as the Enter key on
  // its target.
  if (log.submit)
    submit = std::string(log.submit->action->kind == docmodel::action_kind_t::click ? "submit: click on "
                                                                                     : "submit: Enter key on ") +
             log.submit->action->target;
  picture.summary = {pic::controls_summary(picture), "over the layout's boxes",
                     log.writes.empty() ? "no fill-in yet"
                                        : "fill-in: " + std::to_string(log.writes.size()) + " values written, " + submit};
  if (!show_values && !log.writes.empty()) picture.notes.push_back("Values written show as dots.");
  picture.sections.push_back(std::move(writes));

  const std::string html = pic::render_html(picture);
  std::ofstream file(std::filesystem::u8path(out), std::ios::binary);
  file.write(html.data(), std::streamsize(html.size()));
  file.close();
  // Checked after close, so a failure while flushing the file is caught as well as one while
  // writing.
  if (!file) {
    std::printf("error: picture: cannot write %s\n", out.c_str());
    return false;
  }
  std::printf("picture %s controls=%llu written=%llu\n", name.c_str(), static_cast<unsigned long long>(controls.count()),
              static_cast<unsigned long long>(log.writes.size()));
  return true;
}

void scenario_t::finish() {
  // Every window's component is released first, while the documents it may hold are still alive,
  // and only then are the documents and the browser object dropped.
  host_.release_component();
  windows_.clear();
  browser_ = nullptr;
  // Objects still counted here remain alive after every component and document of the scenario has
  // been released.
  std::printf("docmodel.live=%llu\n", static_cast<unsigned long long>(docmodel::live_objects()));
}

}  // namespace devbrowser
