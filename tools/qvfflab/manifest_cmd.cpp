// qvfflab manifest: reads a manifest file with the component's reader and shows what it holds.
//   manifest normalize FILE   the manifest written back as XML (what the component would send)
//   manifest json FILE        the loaded model as JSON, keyed by member names
// FILE may carry the "alien|" prefix. A load failure prints the reader's trace on stderr.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "manifest/model.h"
#include "manifest/reader.h"
#include "manifest/writer.h"
#include "platform/utf.h"
#include "qvfflab/commands.h"
#include "tracecore/trace.h"

namespace {

using nlohmann::ordered_json;

// Collects the reader's trace lines, so that a failure can be explained on stderr.
class collect_output_t final : public tracecore::outputstorageinterface_t {
 public:
  // The sink string is not owned: it must outlive every write, which is why run_manifest clears
  // the trace output before it reads the collected messages.
  explicit collect_output_t(std::string* sink) : sink_(sink) {}
  // Only message and error texts are kept, and the third argument is ignored. Each kept text ends
  // in a newline, added only when missing, so the writes "a" and "b\n" give "a\nb\n".
  void write(char kind, std::string_view text, std::string_view) override {
    if (kind == tracecore::kind_message || kind == tracecore::kind_error) {
      sink_->append(text);
      if (sink_->empty() || sink_->back() != '\n') sink_->push_back('\n');
    }
  }

 private:
  std::string* sink_;
};

// The model keys processes, classes and captions by UTF-16 strings, but JSON object keys must be
// UTF-8.
std::string narrow(const std::u16string& s) { return platform::utf16_to_utf8(s); }

// The keys follow the member names, and ordered_json keeps them in insertion order. The nested
// value is written as one object.
ordered_json to_json(const manifests::field& x) {
  ordered_json j;
  j["type"] = x.type;
  j["displayname"] = x.displayname;
  j["path"] = x.path;
  j["dbname"] = x.dbname;
  j["policy"] = x.policy;
  j["value"] = {{"valuekind", x.value.valuekind},   {"askalways", x.value.askalways},
                {"onetvalue", x.value.onetvalue},   {"choosevalue", x.value.choosevalue},
                {"value", x.value.value}};
  j["rfield"] = x.rfield;
  j["rfieldform"] = x.rfieldform;
  j["refid"] = x.refid;
  j["rfieldindex"] = x.rfieldindex;
  j["useit"] = x.useit;
  j["password"] = x.password;
  j["submit"] = x.submit;
  j["formindex"] = x.formindex;
  j["fieldid"] = x.fieldid;
  j["accid"] = x.accid;
  j["refcount"] = x.refcount;
  return j;
}

// The detection and options members become flat objects, and the fields stay in their manifest
// order.
ordered_json to_json(const manifests::form& f) {
  const auto& d = f.detection;
  const auto& o = f.options;
  ordered_json j;
  j["fcontext"] = {{"type", f.fcontext.type}, {"name", f.fcontext.name}, {"parent", f.fcontext.parent}};
  j["detection"] = {
      {"captionkind", d.captionkind},   {"caption", d.caption},         {"variablecaption", d.variablecaption},
      {"web_ourl", d.web_ourl},         {"web_murl", d.web_murl},       {"web_qurl", d.web_qurl},
      {"web_checkurl", d.web_checkurl}, {"ourl_from_murl", d.ourl_from_murl},
      {"dlg_tab", d.dlg_tab},           {"dlg_class", d.dlg_class},     {"emu_pattern", d.emu_pattern},
      {"names", d.names},               {"monitor", d.monitor},         {"processname", d.processname},
      {"commandline", d.commandline}};
  j["options"] = {
      {"choosename", o.choosename},     {"sidekick", o.sidekick},       {"ownernote", o.ownernote},
      {"quicklink", o.quicklink},       {"qlwocred", o.qlwocred},       {"autoprompt", o.autoprompt},
      {"lockfields", o.lockfields},     {"balooncount", o.balooncount}, {"submittype", o.submittype},
      {"iconkey", o.iconkey},           {"iconlocation", o.iconlocation},
      {"usequicklink", o.usequicklink}, {"recheckwindowafterfillin", o.recheckwindowafterfillin},
      {"extra", o.extra}};
  ordered_json fields = ordered_json::array();
  for (const auto& x : f.fields) fields.push_back(to_json(x));
  j["fields"] = std::move(fields);
  return j;
}

ordered_json to_json(const manifests::manifest& m) {
  ordered_json j;
  j["id"] = m.id;
  j["created"] = m.created;
  j["modified"] = m.modified;
  j["integrity"] = m.integrity;
  j["source"] = m.source;
  j["size"] = m.size;
  j["storage_id"] = m.storage_id;
  j["version"] = m.version;
  ordered_json forms = ordered_json::array();
  for (const auto& f : m.forms) forms.push_back(to_json(f));
  j["forms"] = std::move(forms);
  // The processes become nested objects keyed by name, going from process to classes to captions,
  // where each caption maps to its flags.
  ordered_json processes = ordered_json::object();
  for (const auto& [pname, p] : m.processes) {
    ordered_json classes = ordered_json::object();
    for (const auto& [cname, c] : p.classes) {
      ordered_json captions = ordered_json::object();
      for (const auto& [text, flags] : c.captions) captions[narrow(text)] = flags;
      classes[narrow(cname)] = {{"flags", c.flags}, {"captions", std::move(captions)}};
    }
    processes[narrow(pname)] = {{"flags", p.flags}, {"classes", std::move(classes)}};
  }
  j["processes"] = std::move(processes);
  j["alien"] = m.alien;
  j["filename"] = m.filename;
  j["currentform"] = m.currentform;
  j["origin"] = m.origin;
  j["refstatus"] = m.refstatus;
  return j;
}

// Status 2 marks a usage error, as in main.
int usage() {
  std::fprintf(stderr, "usage: qvfflab manifest normalize FILE | manifest json FILE\n");
  return 2;
}

// The text goes out as raw bytes and is flushed at once, so the whole document reaches stdout
// before the command returns.
void write_stdout(const std::string& text) {
#ifdef _WIN32
  // The XML is byte-exact: no line-feed translation.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

namespace qvfflab {

int run_manifest(int argc, char** argv) {
  // Exactly three arguments are accepted: the group name, normalize or json, and the file.
  if (argc != 3) return usage();
  bool json = std::strcmp(argv[1], "json") == 0;
  if (!json && std::strcmp(argv[1], "normalize") != 0) return usage();

  std::string messages;
  // The trace output points at messages only while the manifest loads. It is set back to nowhere
  // right after, so later tracing never reaches the string.
  tracecore::set_output(std::make_unique<collect_output_t>(&messages), tracecore::mode_console);
  manifests::manifest m;
  std::string arg = argv[2];
  // The argument bytes are passed as a u8string, so the path is read as UTF-8 rather than in the
  // narrow code page that std::filesystem uses for std::string on Windows.
  bool ok = manifests::loadM_properly(
      std::filesystem::path(std::u8string(arg.begin(), arg.end())), m);
  tracecore::set_output(nullptr, tracecore::mode_nowhere);
  if (!ok) {
    // If the reader traced nothing, a generic line is printed instead.
    std::fprintf(stderr, "%s", messages.empty() ? "load failed\n" : messages.c_str());
    return 1;
  }
  if (json) {
    // dump indents by two spaces and keeps non-ASCII text as UTF-8 instead of escaping it. Invalid
    // UTF-8 in any string is replaced by U+FFFD rather than thrown on.
    write_stdout(to_json(m).dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n");
  } else {
    write_stdout(manifests::write_manifest(m));
  }
  return 0;
}

}  // namespace qvfflab
