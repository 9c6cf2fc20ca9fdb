// Fuzz target for manifests read from a file, the way the component reads them: the input is
// written to a file and loaded by its name. The file variant must agree with the text variant
// (an empty file is "no access", as it is refused before parsing), and loading holds no more
// heap than a fixed multiple of the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "../common/resource_bound.h"
#include "manifest/model.h"
#include "manifest/reader.h"

namespace {

const std::filesystem::path& scratch_file() {
  static const std::filesystem::path p =
      std::filesystem::temp_directory_path() / ("manifestfile_fuzzer." + std::to_string(::getpid()) + ".xml");
  return p;
}

// Removes the scratch file when one run is done with it: libFuzzer ends a timed run without
// running destructors, which left a file of up to a megabyte behind at every run.
struct scratch_removal_t {
  ~scratch_removal_t() {
    std::error_code ec;
    std::filesystem::remove(scratch_file(), ec);
  }
};

bool write_file(const std::filesystem::path& p, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& file = scratch_file();
  scratch_removal_t cleanup;
  if (!write_file(file, data, size)) std::abort();
  // The last byte's low bit marks a manifest from a foreign source.
  bool alien = size && (data[size - 1] & 1);
  std::filesystem::path name = alien ? std::filesystem::path("alien|" + file.string()) : file;

  manifests::manifest from_file;
  manifests::load_error e;
  {
    fuzzbound::heap_meter_t heap;
    e = manifests::load_manifest(name, from_file);
    heap.check(size, 48, 256 * 1024);
  }
  if (size == 0) {
    if (e != manifests::load_error::no_access) std::abort();
    return 0;
  }
  if (e == manifests::load_error::not_found || e == manifests::load_error::no_access) std::abort();

  manifests::manifest from_text;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool text_loaded = manifests::loadM_properlyS(name, text, from_text);
  if (text_loaded != (e == manifests::load_error::none)) std::abort();
  if (text_loaded && !manifests::equal_manifest(from_file, from_text)) std::abort();
  if (text_loaded && from_file.alien != alien) std::abort();
  return 0;
}
