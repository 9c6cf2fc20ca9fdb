// Windows file paths compared the way the file system compares them, in portable code: "\" and
// "/" are the same separator, letters compare without regard to case (ASCII and Latin-1), and
// "." and ".." segments are resolved lexically. Used wherever a path that another process
// chose must stay inside a folder the component trusts (the manifests a lookup table names, the
// image of the Agent's process).
//
//   platform::path_is_below(u"C:\\a\\b\\..\\c.xml", u"c:/A/")   // true
//   platform::path_kind(u"\\\\server\\share\\m.xml")            // path_kind_t::network
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Lower case for the letters a Windows path is likely to hold: ASCII and Latin-1. The same
// folding is applied to both sides of every comparison, so they always agree.
char16_t fold_path_char(char16_t c) noexcept;

enum class path_kind_t {
  local,    // a drive path, or a path relative to the current folder or drive
  network,  // "\\server\share\..." (or with forward slashes): a file on another machine
  device,   // "\\?\...", "\\.\...", "\??\...": the raw namespaces, devices and pipes
};
path_kind_t path_kind(std::u16string_view path) noexcept;

// The path with every separator made "\", "." segments dropped and each ".." taking back the
// segment before it, without a separator at the end. Nothing when the path cannot name a plain
// file: a ".." that climbs above the start of the path (its drive, share or root), a segment
// that Windows would shorten (one ending in a dot or a space: "..  " is ".." to the file
// system), or a reserved device name ("CON", "NUL", "COM1.xml", ...), which opens a device
// instead of a file.
std::optional<std::u16string> lexically_normal_path(std::u16string_view path);

// Whether `path` names something inside the folder `folder` (the folder itself is not inside
// it). Both are normalised first; a path or folder that cannot be normalised contains, and is
// inside, nothing.
bool path_is_below(std::u16string_view path, std::u16string_view folder);

}  // namespace platform
