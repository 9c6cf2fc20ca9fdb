// The outputs' portable parts: text lines of the console and debugger outputs, and trace files
// written through the tracer and read back with tracecat's reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tracecat/trace_reader.h"
#include "tracecore/file_header.h"
#include "tracecore/file_output.h"
#include "tracecore/text_output.h"
#include "tracecore/trace.h"

using namespace tracecore;

namespace {

// One line as handed to emit, with its colour.
struct emitted_t {
  std::string line;
  int colour;
};

// Text output whose emit collects lines into a vector. open() counts its calls and succeeds or
// fails as told, and status_text knows one status only, giving empty text for any other.
class fake_text_output final : public outputstoragetext_t {
 public:
  explicit fake_text_output(std::vector<emitted_t>* sink, bool opens = true) : sink_(sink), opens_(opens) {}
  int opened = 0;

 protected:
  bool open() override {
    ++opened;
    return opens_;
  }
  void emit(std::string_view line, int colour) override { sink_->push_back({std::string(line), colour}); }
  std::string status_text(std::uint32_t status) override {
    return status == 0x80070002u ? "The system cannot find the file specified." : "";
  }

 private:
  std::vector<emitted_t>* sink_;
  bool opens_;
};

// Text lines begin with the thread id in lowercase hex after 0x, then a space.
std::string tid_prefix() {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%x ", unsigned(platform::thread_id()));
  return buf;
}

}  // namespace

TEST(TextOutput, ColourMarker) {
  // The marker counts only at the very start: '`I, two hex digits in either case, then `'. Its
  // value must be below 16, and anything else gives -1 with the text untouched.
  struct { const char* text; int colour; const char* rest; } cases[] = {
      {"'`I05`'attach rect", 5, "attach rect"},
      {"'`I0F`'x", 15, "x"},
      {"'`I0a`'", 10, ""},
      {"'`I10`'too big", -1, "'`I10`'too big"},
      {"'`IG1`'bad digit", -1, "'`IG1`'bad digit"},
      {"'`I05`", -1, "'`I05`"},
      {"plain '`I05`' later", -1, "plain '`I05`' later"},
  };
  for (auto& c : cases) {
    auto s = split_colour_marker(c.text);
    EXPECT_EQ(s.colour, c.colour) << c.text;
    EXPECT_EQ(s.text, c.rest) << c.text;
  }
}

TEST(TextOutput, FormatsLinesWithTimeFunctionAndColour) {
  std::vector<emitted_t> out;
  fake_text_output o(&out);
  // Date and time records write nothing themselves and open nothing; the latest time is kept for
  // the lines after it.
  o.write(kind_date, "03/10/24", "f");
  EXPECT_EQ(o.opened, 0) << "stamps alone open nothing";
  o.write(kind_time, "12:00:01.250", "f");
  o.write(kind_message, "'`I05`'found 3", "Mozilla::OnLoad");
  o.write(kind_debug, "deep", "inner");
  // For error lines, a status that status_text knows is replaced by its text, an unknown one
  // prints as bare hex (80004005), and text without a leading status is kept as it is.
  o.write(kind_error, "0x80070002 OpenFileMapping", "QVIntrn::onfillin");
  o.write(kind_error, "0x80004005 query", "QVIntrn::onfillin");
  o.write(kind_error, "no status here", "x");
  // Leave and ignored records write nothing, so nine writes give five lines and open runs once, at
  // the first line.
  o.write(kind_leave, "", "inner");
  o.write(kind_ignored, "f", "f");
  EXPECT_EQ(o.opened, 1);
  std::string t = tid_prefix() + "12:00:01.250 ";
  ASSERT_EQ(out.size(), 5u);
  // Each line is thread, time, function with (), text and a newline; debug and error lines add
  // 'debug: ' and 'error: ', and the marker sets the colour and is taken out of the text.
  EXPECT_EQ(out[0].line, t + "Mozilla::OnLoad() found 3\n");
  EXPECT_EQ(out[0].colour, 5);
  EXPECT_EQ(out[1].line, t + "inner() debug: deep\n");
  EXPECT_EQ(out[1].colour, colour_default);
  EXPECT_EQ(out[2].line, t + "QVIntrn::onfillin() error: The system cannot find the file specified. OpenFileMapping\n");
  EXPECT_EQ(out[2].colour, colour_error);
  EXPECT_EQ(out[3].line, t + "QVIntrn::onfillin() error: 80004005 query\n");
  EXPECT_EQ(out[4].line, t + "x() error: no status here\n");
}

TEST(TextOutput, StaysSilentWhenItCannotOpen) {
  std::vector<emitted_t> out;
  // The open fails, and the output drops both lines without trying to open again.
  fake_text_output o(&out, false);
  o.write(kind_message, "a", "f");
  o.write(kind_message, "b", "f");
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(o.opened, 1) << "a failed open is not retried on every line";
}

TEST(FileHeader, ComposesTheLines) {
  file_header_t h;
  h.compiled_date = "Mar 10 2024";
  h.compiled_time = "12:00:00";
  h.os_line = os_name(2, 5, 1);
  h.service_pack = "Service Pack 3";
  h.machine_name = "BOX";
  h.file_version = std::array<unsigned, 4>{2, 4, 3, 0};
  // A nonzero third field shows as an error in place of the version; a nonzero fourth replaces the
  // whole version part with its error.
  h.products = {{"Agent", "4.3.0", 0, 0}, {"Vault", "", 2, 0}, {"Broken", "", 0, 5}};
  h.local_installation = true;
  h.time = {2024, 3, 10, 9, 5, 7, 42};
  // Lines end in CRLF, and a line holding only a dot closes the header; the time prints as
  // month/day/year, with milliseconds in three digits.
  EXPECT_EQ(compose_header(h),
            "trace3\r\nCompiled: Mar 10 2024 12:00:00\r\nOS: WindowsXP\r\nServicePack: Service Pack 3\r\n"
            "Machine name: BOX\r\nTrace Ver: 3.0.2\r\nFileVersion: 2.4.3.0\r\n"
            "Product: Agent; Version: 4.3.0\r\nProduct: Vault; Version: ERROR(0x2)\r\n"
            "Product: Broken ERROR(0x5)\r\ninstallation: LOCAL\r\n03/10/2024 09:05:07.042\r\n.\r\n");
  // Without a file version, products or a local installation, the header says UNKNOWN, a line
  // about no products and NETWORK instead.
  h.file_version.reset();
  h.products.clear();
  h.local_installation = false;
  std::string s = compose_header(h);
  EXPECT_NE(s.find("FileVersion: UNKNOWN\r\nNo Corvantis products found\r\ninstallation: NETWORK\r\n"),
            std::string::npos) << s;
}

TEST(FileHeader, NamesTheSystem) {
  struct { unsigned id, major, minor; const char* name; } cases[] = {
      {2, 5, 1, "WindowsXP"}, {2, 5, 2, "Server2003"}, {2, 5, 0, "Windows2000"}, {2, 4, 0, "NT4"},
      {1, 4, 10, "Windows98"}, {1, 4, 90, "WindowsMe"}, {1, 4, 0, "Windows95"},
      {2, 10, 0, "UNKNOWN OS(Major:10 Minor:0)"}, {2, 6, 1, "UNKNOWN OS(Major:6 Minor:1)"},
  };
  // os_name takes platform id, major and minor; pairs it does not know come out as UNKNOWN OS with
  // both numbers.
  for (auto& c : cases) EXPECT_EQ(os_name(c.id, c.major, c.minor), c.name);
}

class FileOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // One directory per process id and test name under the temp directory, so tests and parallel
    // runs do not share files.
    dir_ = std::filesystem::temp_directory_path() /
           ("qv-trace-" + std::to_string(platform::process_id()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = dir_ / "t.trc3";
  }
  void TearDown() override {
    // Detaches the output before deleting the directory; the error_code form keeps a failed
    // removal from throwing out of TearDown.
    set_output(nullptr, mode_nowhere);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void start(bool truncate, const std::string& header = "trace3\r\nTrace Ver: 3.0.2\r\n.\r\n") {
    // Installs a file output at path_ with the given header, new or appended according to
    // truncate, then sets every category bit so no record is filtered out.
    set_output(std::make_unique<outputstoragestdfile_t>(path_, header, truncate, true), mode_file_new);
    set_mask(0xFFFFFFFFu);
  }
  tracecat::trace_file_t finish() {
    // Detaches the output before reading the file back; a file that cannot be read counts as empty
    // text.
    set_output(nullptr, mode_nowhere);
    return tracecat::read_trace(platform::read_file(path_).value_or(""));
  }
  // Drops the date and time stamp records, leaving the others in order.
  static std::vector<const tracecat::record_t*> texts(const tracecat::trace_file_t& f) {
    std::vector<const tracecat::record_t*> out;
    for (auto& r : f.records)
      if (r.kind != kind_time && r.kind != kind_date) out.push_back(&r);
    return out;
  }
  std::filesystem::path dir_, path_;
};

TEST_F(FileOutput, RecordsComeBackWithTheirFunctionsAndStamps) {
  start(true);
  std::string long_text(1000, 'x');
  {
    QV_SCOPE("Mozilla::OnLoad");
    QV_TRACE("found %d controls in %s", 3, "frame");
    {
      QV_SCOPE("inner");
      tracecore::debug("caf\xC3\xA9");
    }
    QV_TRACE_ERROR("OpenFileMapping", 0x80070002u);
    QV_TRACE("%s", long_text.c_str());
  }
  QV_TRACE("outside");
  auto f = finish();
  ASSERT_EQ(f.status, tracecat::read_status_t::ok) << f.error;
  EXPECT_EQ(f.header_lines, (std::vector<std::string>{"trace3", "Trace Ver: 3.0.2"}));
  ASSERT_GE(f.records.size(), 2u);
  EXPECT_EQ(f.records[0].kind, 't') << "the first record of a file is preceded by the date";
  EXPECT_EQ(f.records[1].kind, 'T') << "and the time";
  auto t = texts(f);
  // Seven records: five texts and the two leave records of the scopes; the 1000-character text
  // comes back cut to 399, and the line outside every scope has no function.
  ASSERT_EQ(t.size(), 7u);
  struct { char kind; const char* function; std::string text; } want[] = {
      {'U', "Mozilla::OnLoad", "found 3 controls in frame"},
      {'D', "inner", "caf\xC3\xA9"},
      {'<', "inner", ""},
      {'E', "Mozilla::OnLoad", "0x80070002 OpenFileMapping"},
      {'U', "Mozilla::OnLoad", std::string(399, 'x')},
      {'<', "Mozilla::OnLoad", ""},
      {'U', "", "outside"},
  };
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(t[i]->kind, want[i].kind) << i;
    EXPECT_EQ(t[i]->function, want[i].function) << i;
    EXPECT_EQ(t[i]->text, want[i].text) << i;
    EXPECT_EQ(t[i]->thread, platform::thread_id());
    EXPECT_FALSE(t[i]->date.empty());
    EXPECT_FALSE(t[i]->time.empty());
  }
  std::string line = tracecat::format_record(*t[0]);
  EXPECT_NE(line.find(" U "), std::string::npos) << line;
  EXPECT_NE(line.find(" Mozilla::OnLoad() found 3 controls in frame"), std::string::npos) << line;
}

TEST_F(FileOutput, ThreadsKeepTheirOwnFunctions) {
  start(true);
  // Each thread traces inside a scope named after itself and starts every text with that name, so
  // a record carrying the other thread's function fails the prefix check.
  auto worker = [](const char* name) {
    QV_SCOPE(name);
    for (int i = 0; i < 50; ++i) QV_TRACE("%s %d", name, i);
  };
  std::thread a(worker, "alpha"), b(worker, "beta");
  a.join();
  b.join();
  auto f = finish();
  ASSERT_EQ(f.status, tracecat::read_status_t::ok) << f.error;
  int seen = 0;
  for (auto* r : texts(f)) {
    if (r->kind != 'U') continue;
    ++seen;
    EXPECT_EQ(r->text.substr(0, r->function.size()), r->function) << r->text;
  }
  // Two threads with 50 lines each.
  EXPECT_EQ(seen, 100);
}

TEST_F(FileOutput, AppendingKeepsOneHeader) {
  // Appends twice to one file; the reader still parses it and both texts come back in order.
  start(false);
  QV_TRACE("first");
  finish();
  start(false);
  QV_TRACE("second");
  auto f = finish();
  ASSERT_EQ(f.status, tracecat::read_status_t::ok) << f.error;
  auto t = texts(f);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0]->text, "first");
  EXPECT_EQ(t[1]->text, "second");
  // truncate true starts the file over, so first and second are gone.
  start(true);
  QV_TRACE("third");
  t = texts(f = finish());
  ASSERT_EQ(t.size(), 1u) << "a new file starts empty";
  EXPECT_EQ(t[0]->text, "third");
}

TEST_F(FileOutput, AnUnopenableFileDisablesTheOutput) {
  // The parent directory is never created, so opening the file fails.
  path_ = dir_ / "missing-dir" / "t.trc3";
  auto out = std::make_unique<outputstoragestdfile_t>(path_, "trace3\r\n.\r\n", true, true);
  auto* raw = out.get();
  set_output(std::move(out), mode_file_new);
  QV_TRACE("lost");
  QV_TRACE("lost again");
  // The output reports itself unusable, and no file appears.
  EXPECT_FALSE(raw->usable());
  EXPECT_FALSE(std::filesystem::exists(path_));
}
