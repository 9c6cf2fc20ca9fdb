/*
 * Tests the quick-link list. parse_quicklinks turns key=value lines into numbered records, picks
 * each record's kind from its address lines, drops records that hold nothing but an identifier,
 * and collects the list-wide zemurls and zemdlgpaths texts. settle_visible then decides which
 * records are shown, hiding templates covered by a user record or by the list-wide texts. A fake
 * environment decides from a fixed set whether an application exists and expands one variable. The
 * store fixture writes a real file, points the quicklink_filename setting at it, and reads records
 * by number through get_quicklinkinfo. The last test uses the system environment with the real
 * PATH variable and real files.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "manifest/fixed_locations.h"
#include "testing/memory_settings.h"
#include "manifest/quicklinks/quicklink_file.h"
#include "manifest/quicklinks/quicklink_store.h"
#include "manifest/quicklinks/quicklink_visibility.h"
#include "manifest/scratch_folder.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "tracecore/test_sink.h"

namespace {

using manifests::quicklinks::quicklink_list_t;
using manifests::quicklinks::quicklink_record_t;

// Applications that exist are listed by their (lower-case) path; %HOME% expands to c:\home.
class fake_environment_t final : public manifests::quicklinks::quicklink_environment_t {
 public:
  // exists matches these paths exactly, so callers must pass the lower-case form that
  // application_part produces.
  std::set<std::string> applications = {"c:\\apps\\app.exe", "c:\\program files\\internet explorer\\iexplore.exe",
                                        "c:\\home\\tool.exe"};
  bool exists(std::u16string_view path) override { return applications.count(platform::utf16_to_utf8(path)) != 0; }
  std::string expand(std::string_view text) override {
    std::string out(text);
    // The search restarts from the front after each replacement. "c:\home" contains no "%HOME%",
    // so the loop ends. The 6 is the length of each spelling being replaced.
    for (const char* name : {"%HOME%", "%home%"})
      for (std::size_t at; (at = out.find(name)) != std::string::npos;) out.replace(at, 6, "c:\\home");
    return out;
  }
};

// Visibility cases put template manifests under kTemplates and user manifests under kUser. The
// template locations use the first to tell templates from user records.
constexpr const char* kTemplates = "C:\\Users\\Ann\\AppData\\Roaming\\Corvantis\\ZEM\\Templates\\";
constexpr const char* kUser = "C:\\Users\\Ann\\AppData\\Roaming\\Corvantis\\ZEM\\user\\";

// Every field is printed even when empty, as "url=" for example, so a test sees an empty value as
// well as a set one. The wocred tag appears only when qlwocred is set.
std::string describe(const quicklink_record_t& r) {
  return std::to_string(r.index) + " k" + std::to_string(r.kind) + " name=" + r.name + " url=" + r.url +
         " dlg=" + r.dlgpath + " m=" + r.manifest + " id=" + r.manifestid + " p=" + std::to_string(r.profile) +
         (r.qlwocred ? " wocred" : "");
}

std::vector<std::string> describe(const quicklink_list_t& list) {
  std::vector<std::string> out;
  for (const auto& r : list.records) out.push_back(describe(r));
  return out;
}

// The cases show three kinds. A url line, even an empty one, gives k1, and it wins when it comes
// after a dlgpath line. An application that exists gives k2. Anything else gives k0, and a missing
// application also loses its path. Records with only a manifestid are dropped and the later
// records are renumbered from 0.
TEST(QuickLinkFile, RecordsKeepRuleAndNumbering) {
  struct case_t {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> records;
  };
  const case_t cases[] = {
      {.what = "two records, header in capitals",
       .lines = {"[SHORTCUTRECORD]", "name=A", "url=https://a/", "[ShortcutRecord]", "name=B", "profile=7"},
       .records = {"0 k1 name=A url=https://a/ dlg= m= id= p=0", "1 k0 name=B url= dlg= m= id= p=7"}},
      {.what = "lines before the first header form a record",
       .lines = {"name=First", "[shortcutrecord]", "url=x"},
       .records = {"0 k0 name=First url= dlg= m= id= p=0", "1 k1 name= url=x dlg= m= id= p=0"}},
      {.what = "a record with only an identifier is dropped, the numbering closes up",
       .lines = {"[shortcutrecord]", "manifestid={1}", "[shortcutrecord]", "[shortcutrecord]", "name=Kept",
                 "manifestid={2}"},
       .records = {"0 k0 name=Kept url= dlg= m= id={2} p=0"}},
      {.what = "existing application",
       .lines = {"dlgpath=C:\\Apps\\App.exe"},
       .records = {"0 k2 name= url= dlg=C:\\Apps\\App.exe m= id= p=0"}},
      {.what = "browser with arguments: only the part up to iexplore.exe must exist",
       .lines = {"dlgpath=C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE https://x/"},
       .records = {"0 k2 name= url= dlg=C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE https://x/ m= id= p=0"}},
      {.what = "missing application: no kind, no path, nothing else: dropped",
       .lines = {"dlgpath=c:\\nowhere\\x.exe", "[shortcutrecord]", "name=N", "dlgpath=c:\\apps\\app.exe -arg"},
       .records = {"0 k0 name=N url= dlg= m= id= p=0"}},
      {.what = "an application written with a variable",
       .lines = {"dlgpath=%HOME%\\Tool.exe"},
       .records = {"0 k2 name= url= dlg=%HOME%\\Tool.exe m= id= p=0"}},
      {.what = "the last address line decides the kind",
       .lines = {"dlgpath=c:\\apps\\app.exe", "url=https://u/"},
       .records = {"0 k1 name= url=https://u/ dlg=c:\\apps\\app.exe m= id= p=0"}},
      {.what = "profile not a number is 0, leading blanks and sign read",
       .lines = {"profile=abc", "name=a", "[shortcutrecord]", "profile= -12x"},
       .records = {"0 k0 name=a url= dlg= m= id= p=0", "1 k0 name= url= dlg= m= id= p=-12"}},
      {.what = "qlwocred only for 1, and alone it keeps a record",
       .lines = {"qlwocred=1", "[shortcutrecord]", "qlwocred=2", "[shortcutrecord]", "qlwocred=01"},
       .records = {"0 k0 name= url= dlg= m= id= p=0 wocred", "1 k0 name= url= dlg= m= id= p=0 wocred"}},
      {.what = "keys in any case, value after the first =, unknown keys skipped",
       .lines = {"NAME=a=b", "Manifest=C:\\m.xml", "colour=red", "url="},
       .records = {"0 k1 name=a=b url= dlg= m=C:\\m.xml id= p=0"}},
      {.what = "list-wide texts are not part of a record",
       .lines = {"zemurls=https://a/", "zemdlgpaths=c:\\x.exe"},
       .records = {}},
      {.what = "no lines", .lines = {}, .records = {}},
  };
  // One environment serves every case, because parsing only reads the application set and expands
  // variables.
  fake_environment_t environment;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing the whole described list checks the order, numbering, kinds and values together.
    EXPECT_EQ(describe(manifests::quicklinks::parse_quicklinks(c.lines, environment)), c.records);
  }
}

TEST(QuickLinkFile, InvalidLinesAreTracedAndSkipped) {
  fake_environment_t environment;
  tracecore::testing::capture_t trace;
  // "garbage" has no '=' and "=x" has an empty key, so both are invalid lines. The zemurls value
  // is kept for the list, and name=a forms the only record.
  auto list = manifests::quicklinks::parse_quicklinks({"garbage", "=x", "name=a", "zemurls=u1,u2"}, environment);
  // The anchored pattern requires the error code first and the quoted line last, with nothing
  // around them.
  EXPECT_TRUE(trace.contains_matching("^0x80004005 inv\\.line 'garbage'$")) << trace.dump();
  EXPECT_TRUE(trace.contains("inv.line '=x'"));
  // Exactly two lines are traced as invalid, so valid lines such as zemurls are never reported.
  EXPECT_EQ(trace.count("inv.line"), 2u);
  ASSERT_EQ(list.records.size(), 1u);
  EXPECT_EQ(list.zemurls, "u1,u2");
}

// application_part lower-cases the value. It cuts right after the first "iexplore.exe" and
// otherwise keeps the whole value, arguments included.
TEST(QuickLinkFile, ApplicationPart) {
  struct case_t {
    const char* what;
    const char* value;
    const char* part;
  };
  const case_t cases[] = {
      {.what = "lower case, whole value", .value = "C:\\Apps\\App.EXE -x", .part = "c:\\apps\\app.exe -x"},
      {.what = "cut after the browser", .value = "C:\\IE\\iexplore.exe https://x/", .part = "c:\\ie\\iexplore.exe"},
      {.what = "the first occurrence", .value = "a\\iexplore.exe b\\iexplore.exe", .part = "a\\iexplore.exe"},
      {.what = "empty", .value = "", .part = ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(manifests::quicklinks::application_part(c.value), c.part);
  }
}

struct visible_case_t {
  const char* what;
  std::vector<std::string> lines;
  std::vector<std::size_t> visible;
};

// visible holds indexes into records, in ascending order.
TEST(QuickLinkVisibility, Table) {
  const std::string t = kTemplates, u = kUser;
  const visible_case_t cases[] = {
      {.what = "user records are always visible",
       .lines = {"url=https://a/", "manifest=" + u + "a.xml", "[shortcutrecord]", "url=https://b/", "manifest=" + u + "b.xml"},
       .visible = {0, 1}},
      {.what = "a template whose address (without query) is in zemurls is hidden",
       .lines = {"zemurls=https://other/, HTTPS://BANK/login ", "url=https://bank/login?x=1", "manifest=" + t + "bank.xml",
                 "[shortcutrecord]", "url=https://shop/", "manifest=" + t + "shop.xml"},
       .visible = {1}},
      {.what = "a template whose application (expanded) is in zemdlgpaths is hidden",
       .lines = {"zemdlgpaths=c:\\apps\\none.exe,C:\\HOME\\tool.exe", "dlgpath=%HOME%\\tool.exe",
                 "manifest=" + t + "tool.xml", "[shortcutrecord]", "dlgpath=c:\\apps\\app.exe", "manifest=" + t + "app.xml"},
       .visible = {1}},
      {.what = "a template and a user record for the same address: only the user record",
       .lines = {"url=https://bank/login", "manifest=" + t + "bank.xml", "[shortcutrecord]", "url=https://BANK/login?u=1",
                 "manifest=" + u + "bank.xml"},
       .visible = {1}},
      {.what = "templates do not hide each other",
       .lines = {"url=https://bank/", "manifest=" + t + "a.xml", "[shortcutrecord]", "url=https://bank/",
                 "manifest=" + t + "b.xml"},
       .visible = {0, 1}},
      {.what = "a user manifest counts only with its first record's address",
       .lines = {"url=https://first/", "manifest=" + u + "same.xml", "[shortcutrecord]", "url=https://second/",
                 "manifest=" + u + "same.xml", "[shortcutrecord]", "url=https://second/", "manifest=" + t + "t.xml"},
       .visible = {0, 1, 2}},
      {.what = "the template prefix in any case of the path",
       .lines = {"url=https://x/", "manifest=c:/users/ann/appdata/roaming/corvantis/zem/TEMPLATES/x.xml",
                 "zemurls=https://x/"},
       .visible = {}},
      {.what = "a template without an address is not hidden by empty keys",
       .lines = {"name=T", "manifest=" + t + "t.xml", "[shortcutrecord]", "name=U", "manifest=" + u + "u.xml",
                 "zemurls=,,"},
       .visible = {0, 1}},
      {.what = "a record without a manifest is a user record", .lines = {"name=x"}, .visible = {0}},
  };
  fake_environment_t environment;
  qvtest::fixed_location_source_t source;
  manifests::locations::template_locations_t locations(source);
  // settle_visible sees the outside world only through these two functions. One shortens a
  // manifest path through the template locations, and the other expands variables through the fake
  // environment.
  manifests::quicklinks::visibility_services_t services{[&](std::u16string_view p) { return locations.shorten(p); },
                                             [&](std::string_view s) { return environment.expand(s); }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case parses its own list, so list-wide texts from one case never reach the next.
    quicklink_list_t list = manifests::quicklinks::parse_quicklinks(c.lines, environment);
    manifests::quicklinks::settle_visible(list, services);
    EXPECT_EQ(list.visible, c.visible);
  }
}

TEST(QuickLinkVisibility, EmptyListClearsTheListWideTexts) {
  fake_environment_t environment;
  // The manifestid-only record is dropped, which leaves no records at all.
  quicklink_list_t list = manifests::quicklinks::parse_quicklinks({"zemurls=a", "zemdlgpaths=b", "manifestid=x"}, environment);
  // Identity functions are enough here, since there are no records to look up.
  manifests::quicklinks::settle_visible(list, {[](std::u16string_view p) { return std::u16string(p); },
                                    [](std::string_view s) { return std::string(s); }});
  // With no records, settle_visible also clears the list-wide texts.
  EXPECT_TRUE(list.records.empty());
  EXPECT_EQ(list.zemurls, "");
  EXPECT_EQ(list.zemdlgpaths, "");
}

// Members are built in declaration order, so store must come after settings, locations and
// environment. It takes references to all three.
class QuickLinkInfo : public ::testing::Test {
 protected:
  // Writing the same name again replaces the file, and the setting always points at its current
  // path.
  void write_links(std::string_view text) {
    auto p = folder.write("quicklinks.txt", text);
    settings.values[u"quicklink_filename"] = qvtest::u16_path(p);
  }
  qvtest::scratch_folder_t folder;
  qvtest::memory_settings_t settings;
  qvtest::fixed_location_source_t source;
  manifests::locations::template_locations_t locations{source};
  fake_environment_t environment;
  manifests::quicklinks::quicklink_store_t store{settings, locations, environment};
  tracecore::testing::capture_t trace;
};

TEST_F(QuickLinkInfo, ByNumber) {
  // The three records are a bank template with a query, a user bank record at the same address
  // without the query, and a user application record. The template is hidden, so numbers 2 and 3
  // name the two user records.
  write_links(std::string("[shortcutrecord]\r\nurl=https://bank/login?x=1\r\nmanifest=") + kTemplates +
              "bank.xml\r\nprofile=4\r\n[shortcutrecord]\r\nurl=https://bank/login\r\nmanifest=" + kUser +
              "bank.xml\r\nprofile=5\r\n[shortcutrecord]\r\ndlgpath=c:\\apps\\app.exe\r\nmanifest=" + kUser +
              "app.xml\r\nprofile=6\r\n");
  struct case_t {
    const char* what;
    std::int32_t number;
    bool found;
    std::string url;
    std::string manifest;
    std::int32_t profile;
  };
  // The last case is written as -2147483647 - 1 because 2147483648 does not fit in an int literal.
  // This reaches INT32_MIN.
  const case_t cases[] = {
      {.what = "0 is never valid", .number = 0, .found = false, .url = "", .manifest = "", .profile = 0},
      {.what = "1 is never valid", .number = 1, .found = false, .url = "", .manifest = "", .profile = 0},
      {.what = "2 is the first visible record (the template is hidden)", .number = 2, .found = true,
       .url = "https://bank/login", .manifest = std::string(kUser) + "bank.xml", .profile = 5},
      {.what = "an application record has no address", .number = 3, .found = true, .url = "",
       .manifest = std::string(kUser) + "app.xml", .profile = 6},
      {.what = "past the end", .number = 4, .found = false, .url = "", .manifest = "", .profile = 0},
      {.what = "negative", .number = -2147483647 - 1, .found = false, .url = "", .manifest = "", .profile = 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    auto info = store.get_quicklinkinfo(c.number);
    EXPECT_EQ(info.found, c.found);
    EXPECT_EQ(info.url, c.url);
    EXPECT_EQ(info.manifest, c.manifest);
    EXPECT_EQ(info.profile, c.profile);
    // Every lookup that finds nothing traces the bad number, and every lookup that succeeds traces
    // nothing of the kind.
    EXPECT_EQ(trace.contains("bad quicklink id = " + std::to_string(c.number)), !c.found) << trace.dump();
    // Every call, found or not, leaves a trace entry marked '<' that names get_quicklinkinfo.
    EXPECT_TRUE(trace.has('<', "get_quicklinkinfo"));
  }
}

// The store keeps nothing between calls. Each lookup reads the file again, so a new file shows at
// once and a removed file finds nothing.
TEST_F(QuickLinkInfo, ReadsTheFileAfreshEveryTime) {
  write_links("url=https://one/\r\n");
  EXPECT_EQ(store.get_quicklinkinfo(2).url, "https://one/");
  write_links("url=https://two/\r\n");
  EXPECT_EQ(store.get_quicklinkinfo(2).url, "https://two/");
  std::filesystem::remove(folder.path() / "quicklinks.txt");
  EXPECT_FALSE(store.get_quicklinkinfo(2).found);
  EXPECT_TRUE(trace.contains("bad quicklink id = 2"));
}

// Without the quicklink_filename setting there are no records, and load returns an empty list.
TEST_F(QuickLinkInfo, NoSettingNoLinks) {
  EXPECT_FALSE(store.get_quicklinkinfo(2).found);
  EXPECT_TRUE(store.load().records.empty());
}

TEST_F(QuickLinkInfo, Utf16File) {
  std::u16string text = u"\uFEFFname=B\u00FCro\r\nurl=https://b\u00FCro/\r\n";
  std::string bytes;
  // Each UTF-16 unit is written low byte first after the byte order mark, giving a little-endian
  // file. Every character here fits in one unit.
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  write_links(bytes);
  auto list = store.load();
  ASSERT_EQ(list.records.size(), 1u);
  // The UTF-16 text comes back as UTF-8, so ü becomes its two-byte form.
  EXPECT_EQ(list.records[0].name, "B\xC3\xBCro");
  EXPECT_EQ(store.get_quicklinkinfo(2).url, "https://b\xC3\xBCro/");
}

TEST(SystemQuickLinkEnvironment, ExpandAndExists) {
  manifests::quicklinks::system_quicklink_environment_t env;
  // Expected results are built from the real PATH, so the test needs PATH to be set and not empty.
  std::string path = platform::get_env("PATH").value_or("");
  ASSERT_FALSE(path.empty());
  struct case_t {
    const char* what;
    std::string text;
    std::string expanded;
  };
  // Unknown names are left as written with both percent signs. The closing % of an unknown name
  // can still open the next variable, so "%QV_NO_SUCH%PATH%" expands the trailing PATH.
  const case_t cases[] = {
      {.what = "a variable", .text = "%PATH%\\x", .expanded = path + "\\x"},
      {.what = "an unknown name stays", .text = "%QV_NO_SUCH_VARIABLE%", .expanded = "%QV_NO_SUCH_VARIABLE%"},
      {.what = "an unknown name's second % may open a variable", .text = "a%QV_NO_SUCH%PATH%",
       .expanded = "a%QV_NO_SUCH" + path},
      {.what = "a lone %", .text = "100% sure", .expanded = "100% sure"},
      {.what = "%% stays", .text = "%%", .expanded = "%%"},
      {.what = "no variables", .text = "c:\\x.exe", .expanded = "c:\\x.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(env.expand(c.text), c.expanded);
  }
  qvtest::scratch_folder_t folder;
  // The file only needs to exist. exists is true for it and false for a folder, a missing file and
  // an empty path.
  auto file = folder.write("app.exe", "MZ");
  EXPECT_TRUE(env.exists(qvtest::u16_path(file)));
  EXPECT_FALSE(env.exists(qvtest::u16_path(folder.path())));
  EXPECT_FALSE(env.exists(qvtest::u16_path(folder.path() / "none.exe")));
  EXPECT_FALSE(env.exists(u""));
}

}  // namespace
