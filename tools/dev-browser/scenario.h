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
  nsISupports* browser(const std::vector<std::string>& words) const;

  component_host_t& host_;
  nsCOMPtr<nsISupports> browser_;
  std::map<std::string, docmodel::page_t> pages_;
  std::map<std::string, nsCOMPtr<nsIDOMDocument>> documents_;
};

}  // namespace devbrowser
