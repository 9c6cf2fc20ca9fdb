// Runs scenario steps against the component: one step per line, words separated by spaces,
// "#" starts a comment. The steps and what they print are listed in README.md.
#pragma once

#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "component_host.h"
#include "docmodel/page.h"

namespace devbrowser {

class scenario_t {
 public:
  explicit scenario_t(component_host_t& host);
  ~scenario_t();

  // Runs every step of the stream; false when a step could not be carried out (an unknown
  // step, a missing document, a snapshot that does not load). Later steps still run.
  bool run(std::istream& in);
  // Runs one step given as words.
  bool step(const std::vector<std::string>& words);
  // Releases the component and every document, then prints how many document-model objects
  // are still alive (0 when nothing leaked).
  void finish();

 private:
  nsISupports* document(const std::string& name);
  // The scenario's page of that name, or null (traced as an error line).
  docmodel::page_t* page(const std::string& name);
  // Prints the actions of the page's log that no "actions" step has printed yet.
  void print_actions(const std::string& name, docmodel::page_t& page, bool json = false);
  nsISupports* browser(const std::vector<std::string>& words) const;
  // The steps that stand in for the icon menu, the Agent's hook, and the timed activation.
  bool menu_command(const std::vector<std::string>& words);
  bool agent_action(const std::vector<std::string>& words);
  bool activate_timed(const std::vector<std::string>& words);
  // "timed STEP...": the step, and how long it kept this thread.
  bool timed(const std::vector<std::string>& words);
  // "hook NAME focus|click STEP...": the step, run once from inside the page's next action of
  // that kind.
  bool hook(const std::vector<std::string>& words);
  // Draws the page's controls and what a fill-in wrote into them (the page lab's picture).
  bool picture(const std::vector<std::string>& words);

  // The documents of one browser window: a name means the document of the window steps act on.
  struct window_documents_t {
    std::map<std::string, docmodel::page_t> pages;
    std::map<std::string, nsCOMPtr<nsIDOMDocument>> documents;
    // Per page, how many of its actions "actions" has printed.
    std::map<std::string, std::size_t> actions_shown;
  };
  window_documents_t& documents() { return windows_[host_.window_name()]; }

  component_host_t& host_;
  nsCOMPtr<nsISupports> browser_;
  std::map<std::string, window_documents_t> windows_;
};

}  // namespace devbrowser
