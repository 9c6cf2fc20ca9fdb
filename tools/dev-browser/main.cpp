// The development browser: creates the browser's windows, loads the component library by path
// as the engine does, and drives its browser interface from a scenario.
//
//   dev-browser --dll MozillaQVAgentClient.dll --scenario steps.txt
//   dev-browser --dll MozillaQVAgentClient.dll -- agent open ; initialize ; blank a https://x.test/ ; activate a
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "component_host.h"
#include "platform/utf.h"
#include "scenario.h"
#include "step_clock.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: dev-browser --dll PATH (--scenario FILE | -- STEP [; STEP]...)\n"
               "Steps are described in tools/dev-browser/README.md.\n");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring dll, scenario_file;
  std::string inline_steps;
  bool have_inline = false;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"--dll" && i + 1 < argc) {
      dll = argv[++i];
    } else if (a == L"--scenario" && i + 1 < argc) {
      scenario_file = argv[++i];
    } else if (a == L"--") {
      have_inline = true;
      for (++i; i < argc; ++i) {
        std::string word = platform::wide_to_utf8(argv[i]);
        inline_steps += (word == ";") ? "\n" : word + " ";
      }
    } else {
      return usage();
    }
  }
  if (dll.empty() || (scenario_file.empty() && !have_inline)) return usage();

  const devbrowser::answer_watch_t answer_watch;
  devbrowser::component_host_t host;
  if (!host.create_windows()) {
    std::printf("error: cannot create the browser windows\n");
    return 1;
  }
  if (!host.load(dll)) {
    std::printf("error: cannot create the component\n");
    return 1;
  }
  int status = 0;
  {
    devbrowser::scenario_t scenario(host);
    bool ok;
    if (!scenario_file.empty()) {
      std::ifstream in(std::filesystem::path(scenario_file), std::ios::binary);
      if (!in) {
        std::printf("error: cannot read %s\n", platform::wide_to_utf8(scenario_file).c_str());
        return 1;
      }
      ok = scenario.run(in);
    } else {
      std::istringstream in(inline_steps);
      ok = scenario.run(in);
    }
    scenario.finish();
    if (!ok) status = 1;
  }
  std::fflush(stdout);
  return status;
}
