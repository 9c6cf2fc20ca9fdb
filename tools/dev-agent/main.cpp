// dev-agent: the development Agent (usage in README.md).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dev-agent/agent_log.h"
#include "dev-agent/dev_agent.h"
#include "dev-agent/profiles.h"
#include "platform/platform.h"
#include "platform/utf.h"

namespace {

constexpr char kUsage[] =
    "usage: dev-agent [--profiles FILE] [--version N] [--log FILE] [--fault MODE] [--ack-delay MS[,MS]]\n"
    "                 [--fingers 0|1] [--manifests DIR] [--write-files DIR] [--train-profile NAME]\n"
    "                 [--quicklinks FILE]\n"
    "  --profiles FILE  profiles for fill-in answers (lines \"profile NAME\", \"dbname|displayname|value\")\n"
    "  --version N[,N]  the version announced with notice 2 (decimal or 0x hex; default 0x4400);\n"
    "                   several: one per announcement in turn, the last repeated\n"
    "  --log FILE       JSON-lines log of everything received and sent (default: standard output)\n"
    "  --fault MODE     none, no-ack, exit-mid-transfer, malformed-block, wrong-request-id,\n"
    "                   hold-mutex, hung-windows\n"
    "  --ack-delay MS[,MS]  wait this long before acknowledging each block (a slow Agent); several:\n"
    "                   one per block in turn, the last repeated\n"
    "  --fingers 0|1    the answer to WM_QV_AGENT_HASFINGERS (default 1)\n"
    "  --manifests DIR  publish QV_ZEM_LOOKUP_CACHE built from the manifests of DIR (and DIR\\alien)\n"
    "  --write-files DIR  write the files sent with WM_QV_AGENT_MANIFEST whose path lies inside DIR\n"
    "  --train-profile NAME  store trained manifests in the --manifests folder and tie a copy of\n"
    "                   the profile NAME to each\n"
    "  --quicklinks FILE  set quicklink_filename to FILE (the quick-link records) while it runs\n";

// Reads the whole text as one integer with strtoll in base 0, so "0x20" is hex and a leading 0 is
// read as octal; false for empty text or any trailing character, such as "12ms", where end stops
// at 'm'.
bool parse_number(const std::string& text, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 0);
  return end && *end == '\0';
}

// "N" or "N,N,...": each decimal or 0x hex.
template <class Number>
bool parse_numbers(const std::string& text, std::vector<Number>& out, long long lowest) {
  // Starting empty means an option given twice keeps only its last list.
  out.clear();
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    long long number = 0;
    // Each piece between commas must be a whole number no lower than `lowest`; an empty piece, as
    // in "5,,6" or a trailing comma, fails because parse_number rejects empty text. "100,0x20"
    // yields {100, 32}.
    if (!parse_number(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at), number) ||
        number < lowest)
      return false;
    out.push_back(static_cast<Number>(number));
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  // All arguments become UTF-8 once, so options compare as narrow strings; paths go back through
  // u8path when they are opened.
  for (int i = 1; i < argc; ++i) args.push_back(platform::wide_to_utf8(argv[i]));
  dev_agent::options_t options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option without a following value falls through to the last branch and is reported as a
    // bad argument, as is one whose value does not parse.
    const bool has_value = i + 1 < args.size();
    long long number = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--profiles" && has_value) {
      options.profiles_path = args[++i];
    } else if (a == "--manifests" && has_value) {
      options.manifests_path = args[++i];
    } else if (a == "--write-files" && has_value) {
      options.files_root = args[++i];
    } else if (a == "--train-profile" && has_value) {
      options.train_profile = args[++i];
    } else if (a == "--quicklinks" && has_value) {
      options.quicklinks_path = args[++i];
    } else if (a == "--log" && has_value) {
      options.log_path = args[++i];
    } else if (a == "--version" && has_value && parse_numbers(args[i + 1], options.versions, INT32_MIN)) {
      options.version = options.versions.front();
      if (options.versions.size() == 1) options.versions.clear();
      ++i;
    } else if (a == "--ack-delay" && has_value && parse_numbers(args[i + 1], options.ack_delays_ms, 0)) {
      ++i;
    } else if (a == "--fingers" && has_value && parse_number(args[i + 1], number)) {
      // Any nonzero number means 1, so "--fingers 5" answers as 1.
      options.fingers = number != 0;
      ++i;
    } else if (a == "--fault" && has_value && dev_agent::fault_from_text(args[i + 1])) {
      options.fault = *dev_agent::fault_from_text(args[++i]);
    } else {
      std::fprintf(stderr, "dev-agent: bad argument \"%s\"\n%s", a.c_str(), kUsage);
      // Exit code 2 marks a usage or input problem; a failed start returns 1 below.
      return 2;
    }
  }

  std::vector<dev_agent::profile_t> profiles;
  if (!options.profiles_path.empty()) {
    auto text = platform::read_file(std::filesystem::u8path(options.profiles_path));
    std::string error;
    // A read failure and a parse failure are reported apart: only a parse failure has a message in
    // `error`.
    auto parsed = text ? dev_agent::parse_profiles(*text, error) : std::nullopt;
    if (!parsed) {
      std::fprintf(stderr, "dev-agent: %s: %s\n", options.profiles_path.c_str(),
                   text ? error.c_str() : "cannot read the file");
      return 2;
    }
    profiles = std::move(*parsed);
  }

  dev_agent::agent_log_t log(options.log_path);
  if (!log.ok()) {
    std::fprintf(stderr, "dev-agent: cannot open the log %s\n", options.log_path.c_str());
    return 2;
  }
  // Profiles are parsed and the log opened before the agent exists, so a bad file or log exits
  // before anything starts; run's result becomes the exit code.
  dev_agent::agent_t agent(options, std::move(profiles), log);
  std::string error;
  if (!agent.start(error)) {
    std::fprintf(stderr, "dev-agent: %s\n", error.c_str());
    return 1;
  }
  return agent.run();
}
