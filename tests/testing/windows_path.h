// A path of the build as a Windows program under Wine sees it: Unix absolute paths lie on the
// Z: drive, with backslashes.
#pragma once

#include <string>

#include "platform/utf.h"

namespace qvtest {

inline std::wstring windows_path(const char* unix_path) {
  std::wstring p = platform::utf8_to_wide(unix_path);
  if (!p.empty() && p[0] == L'/') p = L"Z:" + p;
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return p;
}

}  // namespace qvtest
