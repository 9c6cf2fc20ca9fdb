// The process's don't-prompt list: loaded from the file the setting "dontpromptlist_filename"
// names, asked whether a page is listed, and added to (the whole list then goes to the Agent to
// be written). One lock guards the list, the file name and the reload flag; every method may be
// called from any thread.
//
//   manifests::textfiles::dont_prompt_store_t store(settings, saver);
//   if (!store.query(url)) offer_training();
//   store.add(url);
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "agent/settings/settings.h"
#include "manifest/textfiles/prompt_list.h"
#include "manifest/textfiles/text_saver.h"

namespace manifests::textfiles {

class dont_prompt_store_t {
 public:
  // Reads the file name once and loads the list.
  dont_prompt_store_t(agent_settings::settings_t& settings, text_saver_t& saver);

  // True for a URL whose key is empty, or whose page is listed and visible; false for a page
  // not listed or listed as hidden.
  bool query(std::u16string_view url);

  // Lists the page as visible with count 0 (replacing what was there), then saves the whole
  // list through the Agent, also when the key is empty. The list in memory keeps the entry even
  // when the Agent cannot be reached.
  void add(std::u16string_view url);

  // Makes the next query or add read the file again first.
  void request_reload();

  // A copy of the list as it is now.
  prompt_list_t snapshot();
  const std::u16string& file_name() const noexcept { return file_name_; }

 private:
  void reload_if_pending();
  // Under the lock. A failure is traced ("load_textfile [%s]: '%s'", "load_textfile: %s",
  // "load_textfile oo") and leaves the list empty.
  void load_locked() noexcept;

  text_saver_t& saver_;
  std::mutex lock_;
  std::u16string file_name_;
  prompt_list_t list_;
  bool reload_pending_ = false;
};

}  // namespace manifests::textfiles
