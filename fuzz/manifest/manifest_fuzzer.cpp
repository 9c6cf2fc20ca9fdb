// Fuzz target for the manifest reader and writer: whatever loads is written, read back and
// written again; the two texts must be the same bytes, and the manifests equal unless the
// writer canonicalised something (an empty field left out, a plain star caption made a pattern).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "manifest/model.h"
#include "manifest/reader.h"
#include "manifest/writer.h"

namespace {

bool writer_canonicalises(const manifests::manifest& m) {
  for (const auto& f : m.forms) {
    if (f.detection.captionkind == 0 && f.detection.caption.find('*') != std::string::npos) return true;
    for (const auto& x : f.fields)
      if (manifests::is_empty(x)) return true;
  }
  return false;
}

[[noreturn]] void fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n--- first\n%s\n--- second\n%s\n", what, a.c_str(), b.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The last byte's low bit chooses an alien name, which changes the URL-check normalisation.
  const char* name = (size && (data[size - 1] & 1)) ? "alien|fuzz.xml" : "fuzz.xml";
  manifests::manifest m;
  if (!manifests::loadM_properlyS(name, text, m)) return 0;
  bool canonical = !writer_canonicalises(m);
  std::string first = manifests::write_manifest(m);
  manifests::manifest again;
  if (!manifests::loadM_properlyS(name, first, again)) fail("written manifest does not load", first, "");
  std::string second = manifests::write_manifest(again);
  if (first != second) fail("second write differs", first, second);
  if (canonical && !manifests::equal_manifest(m, again)) fail("manifest changed on the way back", first, second);
  if (m.processes != again.processes) fail("process tree changed on the way back", first, second);
  return 0;
}
