#include "scenario.h"

#include <cstdio>
#include <sstream>

#include "docmodel/object.h"
#include "docmodel/snapshot.h"
#include "platform/utf.h"
#include "xpcom/ns_string.h"
#include "xpcom/single_interface.h"

namespace devbrowser {
namespace {

// The browser object handed to the component; the component only tests it for null.
class browser_object_t final : public xpcom::single_interface_t<browser_object_t, nsISupports> {};

// Out arguments start from these so that a method that leaves them alone shows it.
constexpr PRInt32 kUnsetInt = -1;
constexpr char16_t kUnsetText[] = u"(unset)";

std::string text(const xpcom::ns_string_t& s) { return s.utf8(); }

}  // namespace

scenario_t::scenario_t(component_host_t& host) : host_(host), browser_(new browser_object_t) {}

scenario_t::~scenario_t() = default;

nsISupports* scenario_t::document(const std::string& name) {
  if (name == "null") return nullptr;
  auto it = documents_.find(name);
  return it == documents_.end() ? nullptr : it->second.get();
}

nsISupports* scenario_t::browser(const std::vector<std::string>& words) const {
  for (const auto& w : words)
    if (w == "nobrowser") return nullptr;
  return browser_.get();
}

bool scenario_t::run(std::istream& in) {
  bool ok = true;
  std::string line;
  while (std::getline(in, line)) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream split(line);
    std::vector<std::string> words;
    for (std::string w; split >> w;) words.push_back(w);
    if (words.empty()) continue;
    if (!step(words)) ok = false;
    std::fflush(stdout);
  }
  return ok;
}

bool scenario_t::step(const std::vector<std::string>& w) {
  const std::string& cmd = w[0];
  auto arg = [&](std::size_t i) -> std::string { return i < w.size() ? w[i] : std::string(); };
  auto need_doc = [&](std::size_t i) -> bool {
    if (arg(i) == "null" || documents_.count(arg(i))) return true;
    std::printf("error: no document '%s'\n", arg(i).c_str());
    return false;
  };
  IQVAgentClient* c = host_.client();
  bool needs_client = cmd != "page" && cmd != "blank" && cmd != "prompt-doc" && cmd != "prompt" && cmd != "agent" &&
                      cmd != "attr" && cmd != "echo" && cmd != "pump" && cmd != "forget";
  if (needs_client && !c) {
    std::printf("error: no component for '%s'\n", cmd.c_str());
    return false;
  }

  try {
    if (cmd == "page") {  // page NAME SNAPSHOT-FILE
      pages_.insert_or_assign(arg(1), docmodel::load_snapshot(std::filesystem::u8path(arg(2))));
      documents_[arg(1)] = pages_.at(arg(1)).document();
      std::printf("page %s loaded\n", arg(1).c_str());
    } else if (cmd == "blank") {  // blank NAME URL
      pages_.insert_or_assign(arg(1), docmodel::page_t(arg(2)));
      documents_[arg(1)] = pages_.at(arg(1)).document();
      std::printf("page %s created\n", arg(1).c_str());
    } else if (cmd == "prompt-doc") {  // prompt-doc NAME: the document of a prompt (not HTML)
      docmodel::page_t page("about:blank", false);
      auto& doc = page.core().new_document(u"chrome://global/content/commonDialog.xul", nullptr, false);
      doc.root("window");
      documents_[arg(1)] = doc.primary();
      pages_.insert_or_assign(arg(1), std::move(page));
      std::printf("page %s created\n", arg(1).c_str());
    } else if (cmd == "forget") {
      documents_.erase(arg(1));
      pages_.erase(arg(1));
    } else if (cmd == "prompt") {  // prompt open|close
      if (arg(1) == "open") std::printf("prompt %s\n", host_.open_prompt() ? "open" : "failed");
      else host_.close_prompt(), std::printf("prompt closed\n");
    } else if (cmd == "agent") {  // agent open|close
      if (arg(1) == "open") std::printf("agent %s\n", host_.open_agent_window() ? "open" : "failed");
      else host_.close_agent_window(), std::printf("agent closed\n");
    } else if (cmd == "pump") {
      component_host_t::pump();
    } else if (cmd == "echo") {
      std::string rest;
      for (std::size_t i = 1; i < w.size(); ++i) rest += (i > 1 ? " " : "") + w[i];
      std::printf("%s\n", rest.c_str());
    } else if (cmd == "attr") {  // attr DOC NAME
      if (!need_doc(1)) return false;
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
    } else if (cmd == "release") {
      host_.release_component();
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

void scenario_t::finish() {
  host_.release_component();
  documents_.clear();
  pages_.clear();
  browser_ = nullptr;
  std::printf("docmodel.live=%llu\n", static_cast<unsigned long long>(docmodel::live_objects()));
}

}  // namespace devbrowser
