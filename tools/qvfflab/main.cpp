// qvfflab: runs the component's own page and manifest logic from the command line and prints
// JSON. Each command group lives in a file of its own.
#include <cstdio>
#include <cstring>
#include <string>

#include "qvfflab/commands.h"

namespace {

// One entry of the dispatch table: the name matched against the first argument, the handler that
// runs the group, and the usage line listed for it.
struct command_t {
  const char* name;
  int (*run)(int argc, char** argv);  // argv[0] is the group name
  const char* usage;
};

// The all-null entry ends the table, and both loops below stop at the first null name, so a new
// command must be added before it.
const command_t kCommands[] = {
    {"block", qvfflab::run_block, "block decode FILE | block encode FILE.json"},
    {"manifest", qvfflab::run_manifest, "manifest normalize FILE | manifest json FILE"},
    {"controls", qvfflab::run_controls, "controls PAGE"},
    {"match", qvfflab::run_match, "match PAGE MANIFEST"},
    {"fill", qvfflab::run_fill, "fill PAGE MANIFEST PROFILE [--form N]"},
    {"domain", qvfflab::run_domain, "domain URL"},
    {"shorten", qvfflab::run_shorten, "shorten PATH"},
    {"lookup", qvfflab::run_lookup, "lookup build DIR IMAGE | lookup IMAGE URL"},
    {"quicklinks", qvfflab::run_quicklinks, "quicklinks FILE [N]"},
    {"promptlist", qvfflab::run_promptlist, "promptlist FILE [URL]"},
    {"recognize", qvfflab::run_recognize, "recognize PAGE --manifest FILE [--manifest FILE ...] [--url ADDRESS]"},
    {"train", qvfflab::run_train, "train PAGE [--url ADDRESS] [--title TEXT] [--fixed-ids] [--xml]"},
    {"show", qvfflab::run_show,
     "show PAGE [--manifest FILE ... | --lookup IMAGE] [--url ADDRESS] [--train] [--profile FILE] [--show-values] -o OUT.html"},
    {nullptr, nullptr, nullptr},
};

// Exit status 2 marks a usage error, which keeps it apart from status 1 for a command that ran and
// failed.
int usage() {
  std::fprintf(stderr, "usage: qvfflab COMMAND ...\n");
  for (const command_t* c = kCommands; c->name; ++c) std::fprintf(stderr, "  qvfflab %s\n", c->usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  // The name is found by a linear, exact and case-sensitive search. The handler gets argv shifted
  // by one, so its argv[0] is the group name and its argc counts it.
  for (const command_t* c = kCommands; c->name; ++c) {
    if (std::strcmp(argv[1], c->name) == 0) {
      // An exception that escapes a handler becomes one line on stderr and exit status 1, so
      // handlers may throw on bad input instead of returning a status.
      try {
        return c->run(argc - 1, argv + 1);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "qvfflab: %s\n", e.what());
        return 1;
      } catch (...) {
        std::fprintf(stderr, "qvfflab: unexpected failure\n");
        return 1;
      }
    }
  }
  // An unknown group name falls through to the usage listing.
  return usage();
}
