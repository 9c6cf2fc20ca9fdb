/*
 * Decides whether the process behind a window of the Agent's name is to be believed, and gives
 * each refusal reason a text for traces. check_agent_process checks, in order, that the process
 * can be opened, runs as this process's user and in this process's session, and, when
 * registered_installation_dir yields a directory, that its image lies below it. The directory and
 * the image both pass through canonical_path first, so two spellings of one folder compare equal.
 */
#include "agent/channel/agent_identity_win32.h"

#include <vector>

#include "agent/settings/installation_dir.h"
#include "agent/settings/installation_dir_win32.h"
#include "platform/identity_win32.h"
#include "platform/paths.h"
#include "platform/utf.h"
#include "platform/win32_raii.h"

namespace agent_channel::win32 {
namespace {

using platform::win32::unique_handle;

// The path as the file system spells it in full: environment references expanded, relative
// parts resolved and short (8.3) names made long, so that two spellings of one folder compare
// equal. The path as given when a step fails.
std::wstring canonical_path(std::wstring path) {
  // ExpandEnvironmentStringsW counts the terminating null, so the call with no buffer gives the
  // size to allocate and the second call must return that same count; the null is then cut off.
  if (path.find(L'%') != std::wstring::npos) {
    const DWORD n = ::ExpandEnvironmentStringsW(path.c_str(), nullptr, 0);
    std::wstring expanded(n, L'\0');
    if (n && ::ExpandEnvironmentStringsW(path.c_str(), expanded.data(), n) == n) {
      expanded.resize(n - 1);
      path = std::move(expanded);
    }
  }
  // On success GetFullPathNameW returns the length without the null, but a too-small buffer makes
  // it return the size needed instead; m < n tells the two apart.
  if (const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr)) {
    std::wstring full(n, L'\0');
    const DWORD m = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (m > 0 && m < n) {
      full.resize(m);
      path = std::move(full);
    }
  }
  // GetLongPathNameW fails for a path that does not exist, and the path then stays as the earlier
  // steps left it.
  if (const DWORD n = ::GetLongPathNameW(path.c_str(), nullptr, 0)) {
    std::wstring long_path(n, L'\0');
    const DWORD m = ::GetLongPathNameW(path.c_str(), long_path.data(), n);
    if (m > 0 && m < n) {
      long_path.resize(m);
      path = std::move(long_path);
    }
  }
  return path;
}

std::optional<std::wstring> process_image(HANDLE process) {
  std::wstring image(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(image.size());
    if (::QueryFullProcessImageNameW(process, 0, image.data(), &size)) {
      image.resize(size);
      return image;
    }
    // The buffer doubles from MAX_PATH (260, 520, ... 33280); once a buffer of at least 32768
    // characters is too small, or any other error occurs, there is no image.
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || image.size() >= 32768) return std::nullopt;
    image.resize(image.size() * 2);
  }
}

}  // namespace

const char* agent_check_text(agent_check_t check) noexcept {
  switch (check) {
    case agent_check_t::agent: return "the Agent";
    case agent_check_t::no_process: return "its process cannot be queried";
    case agent_check_t::other_user: return "it runs as another user";
    case agent_check_t::other_session: return "it runs in another session";
    case agent_check_t::image_outside: return "its image lies outside the installation directory";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

std::optional<std::u16string> registered_installation_dir() {
  agent_settings::installation_sources_t sources = agent_settings::read_installation_sources();
  // With the program-files fallback removed, an empty result means the registry names no
  // directory.
  sources.program_files.reset();
  std::u16string dir = agent_settings::installation_dir(sources);
  if (dir.empty()) return std::nullopt;
  return platform::wide_to_utf16(canonical_path(platform::utf16_to_wide(dir)));
}

agent_check_t check_agent_process(DWORD process_id, const std::optional<std::u16string>& installation_dir,
                                  std::u16string* image) {
  unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process) return agent_check_t::no_process;
  const platform::win32::sid_bytes_t user = platform::win32::process_user_sid(process.get());
  if (user.empty()) return agent_check_t::no_process;
  if (!platform::win32::same_sid(user, platform::win32::this_process_user_sid())) return agent_check_t::other_user;
  DWORD its_session = 0, our_session = 0;
  if (!::ProcessIdToSessionId(process_id, &its_session) ||
      !::ProcessIdToSessionId(::GetCurrentProcessId(), &our_session))
    return agent_check_t::no_process;
  if (its_session != our_session) return agent_check_t::other_session;
  std::optional<std::wstring> path = process_image(process.get());
  // The image is read and canonicalised even when no directory is given, so the caller can trace
  // it.
  if (path) {
    *path = canonical_path(*path);
    if (image) *image = platform::wide_to_utf16(*path);
  }
  // Without a registered directory the user and session checks alone decide, and an unreadable
  // image does not count against the process.
  if (!installation_dir) return agent_check_t::agent;
  if (!path) return agent_check_t::no_process;
  return platform::path_is_below(platform::wide_to_utf16(*path), *installation_dir) ? agent_check_t::agent
                                                                     : agent_check_t::image_outside;
}

}  // namespace agent_channel::win32
