// tracecat: prints trace files readably, one line per record.
//
//   tracecat [--no-header] [--no-stamps] FILE...
//
// Exit status: 0 when every file was read whole, 1 when a file is not a trace file, is cut
// short or damaged (the records before the fault are printed), 2 on a usage error or a file
// that cannot be read.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tracecat/trace_reader.h"
#include "tracecore/trace.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: tracecat [--no-header] [--no-stamps] FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool header = true, stamps = true;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-header") == 0) header = false;
    else if (std::strcmp(argv[i], "--no-stamps") == 0) stamps = false;
    else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return usage(), 0;
    else if (argv[i][0] == '-' && argv[i][1] != '\0') return usage();
    else files.emplace_back(argv[i]);
  }
  if (files.empty()) return usage();
  int status = 0;
  for (const auto& name : files) {
    auto bytes = platform::read_file(name);
    if (!bytes) {
      std::fprintf(stderr, "tracecat: %s: cannot read the file\n", name.c_str());
      status = 2;
      continue;
    }
    auto file = tracecat::read_trace(*bytes);
    if (files.size() > 1) std::printf("== %s\n", name.c_str());
    if (header)
      for (const auto& line : file.header_lines) std::printf("# %s\n", line.c_str());
    for (const auto& r : file.records) {
      if (!stamps && (r.kind == tracecore::kind_time || r.kind == tracecore::kind_date)) continue;
      std::printf("%s\n", tracecat::format_record(r).c_str());
    }
    if (file.status != tracecat::read_status_t::ok) {
      std::fflush(stdout);
      std::fprintf(stderr, "tracecat: %s: %s\n", name.c_str(), file.error.c_str());
      if (status == 0) status = 1;
    }
  }
  return status;
}
