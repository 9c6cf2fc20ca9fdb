/*
 * Keeps the don't-prompt list in memory, loads it from the named file, and hands the whole list to
 * the saver after each addition. query and add first run any pending reload, then compute the key
 * outside the lock and lock again for the lookup or change.
 */
#include "manifest/textfiles/dont_prompt_store.h"

#include <system_error>

#include "manifest/fileload_error.h"
#include "manifest/textfiles/text_lines.h"
#include "platform/utf.h"
#include "tracecore/trace.h"

namespace manifests::textfiles {

namespace {

std::filesystem::path path_of(const std::u16string& name) {
  std::string utf8 = platform::utf16_to_utf8(name);
  // Building from std::u8string makes the path read the bytes as UTF-8.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

dont_prompt_store_t::dont_prompt_store_t(agent_settings::settings_t& settings, text_saver_t& saver)
    : saver_(saver), file_name_(settings.query_text(u"dontpromptlist_filename", u"")) {
  std::lock_guard<std::mutex> hold(lock_);
  reload_pending_ = true;
  load_locked();
  reload_pending_ = false;
}

void dont_prompt_store_t::load_locked() noexcept {
  try {
    // Cleared first, so an empty name, a missing file or any failure below leaves an empty list.
    list_ = prompt_list_t{};
    if (file_name_.empty()) return;
    std::filesystem::path path = path_of(file_name_);
    std::error_code ec;
    // An error while checking existence counts as no file and is not traced.
    if (!std::filesystem::exists(path, ec)) return;
    list_ = parse_prompt_list(read_text_lines(path));
  } catch (const errors::fileload_error& e) {
    QV_TRACE("load_textfile [%s]: '%s'", errors::code_word(e.code()).c_str(), e.what());
  } catch (const std::exception& e) {
    QV_TRACE("load_textfile: %s", e.what());
  } catch (...) {
    QV_TRACE("load_textfile oo");
  }
}

void dont_prompt_store_t::reload_if_pending() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!reload_pending_) return;
  load_locked();
  reload_pending_ = false;
}

void dont_prompt_store_t::request_reload() {
  std::lock_guard<std::mutex> hold(lock_);
  reload_pending_ = true;
}

bool dont_prompt_store_t::query(std::u16string_view url) {
  reload_if_pending();
  std::string key = prompt_key(url);
  std::lock_guard<std::mutex> hold(lock_);
  // An empty key counts as listed.
  if (key.empty()) return true;
  auto at = list_.web.find(key);
  return at != list_.web.end() && at->second.visible;
}

void dont_prompt_store_t::add(std::u16string_view url) {
  reload_if_pending();
  std::string key = prompt_key(url);
  std::lock_guard<std::mutex> hold(lock_);
  if (!key.empty()) list_.web[key] = prompt_entry_t{true, 0};
  // The save runs while the lock is held, so no other add can change the list while it is being
  // written out.
  saver_.savefile(file_name_, write_prompt_list(list_));
}

prompt_list_t dont_prompt_store_t::snapshot() {
  std::lock_guard<std::mutex> hold(lock_);
  return list_;
}

}  // namespace manifests::textfiles
