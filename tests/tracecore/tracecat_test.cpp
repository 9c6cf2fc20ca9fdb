// tracecat's reader on damaged and foreign input: it says what is wrong and keeps what it read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracecat/trace_reader.h"
#include "tracecore/record_codec.h"

using tracecat::read_status_t;

namespace {

// Encodes one record into a buffer sized by record_size with a default transform, then returns the
// bytes as a string so that cases can concatenate records after the header or cut them short.
std::string record(std::uint32_t thread, char kind, std::string_view text) {
  std::vector<std::uint8_t> buf(tracecore::record_size(text));
  tracecore::encode_record(buf, thread, kind, text, tracecore::record_transform_t{});
  return std::string(buf.begin(), buf.end());
}

// A minimal header: the format line, a version line and a "." line that ends it, each ended by
// CRLF.
const std::string kHeader = "trace3\r\nTrace Ver: 3.0.2\r\n.\r\n";

}  // namespace

TEST(TraceReader, ReportsWhatIsWrong) {
  std::string good = kHeader + record(7, '>', "f") + record(7, 't', "03/10/24") +
                     record(7, 'T', "12:00:00.000") + record(7, 'U', "hello") + record(7, '<', "");
  // Each case gives the input, the expected status, how many records the reader keeps and a text
  // its error must contain; an empty text matches any error, including none, because find("")
  // returns 0.
  struct { std::string bytes; read_status_t status; std::size_t records; const char* says; } cases[] = {
      {good, read_status_t::ok, 4, ""},
      {kHeader, read_status_t::ok, 0, ""},
      {"", read_status_t::not_a_trace_file, 0, "not a trace file"},
      {"hello world\r\n", read_status_t::not_a_trace_file, 0, "not a trace file"},
      {"trace2\r\n.\r\n", read_status_t::not_a_trace_file, 0, "not a trace file"},
      {"trace3\r\nTrace Ver: 3.0.2\r\n", read_status_t::header_cut_short, 0, "cut short"},
      {"trace3\r\n.\n", read_status_t::header_cut_short, 0, "cut short"},
      {good.substr(0, good.size() - 3), read_status_t::record_cut_short, 3, "cut short"},
      {good + "\x07", read_status_t::record_cut_short, 4, "cut short"},
      {kHeader + record(7, 'U', "a") + record(7, 'Z', "b"), read_status_t::bad_record, 1, "unknown kind 0x5A"},
      {kHeader + record(7, '\0', ""), read_status_t::bad_record, 0, "unknown kind 0x00"},
  };
  // In `good`, the '>' record is not kept, so 4 of its 5 records count. Cutting 3 bytes damages
  // the closing '<' record and keeps the 3 records before it. One stray byte after complete
  // records is still a cut-short record, and the 4 complete records are kept.
  for (auto& c : cases) {
    auto f = tracecat::read_trace(c.bytes);
    EXPECT_EQ(f.status, c.status) << c.says;
    EXPECT_EQ(f.records.size(), c.records) << c.says;
    EXPECT_NE(f.error.find(c.says), std::string::npos) << f.error;
  }
}

// A '>' record names the function for its own thread only, and an empty '>' clears it. Thread 3
// announced nothing, and only the four 'U' records are kept.
TEST(TraceReader, AttachesAnnouncedFunctionsPerThread) {
  std::string bytes = kHeader + record(1, '>', "a::run") + record(2, '>', "b::run") +
                      record(1, 'U', "one") + record(2, 'U', "two") + record(1, '>', "") +
                      record(1, 'U', "top") + record(3, 'U', "unknown");
  auto f = tracecat::read_trace(bytes);
  ASSERT_EQ(f.status, read_status_t::ok) << f.error;
  ASSERT_EQ(f.records.size(), 4u);
  EXPECT_EQ(f.records[0].function, "a::run");
  EXPECT_EQ(f.records[1].function, "b::run");
  EXPECT_EQ(f.records[2].function, "");
  EXPECT_EQ(f.records[3].function, "");
  // The thread is printed as 0x plus four hex digits. Dashes stand for the date and time, because
  // no 't' or 'T' record came before it.
  EXPECT_EQ(tracecat::format_record(f.records[0]), "0x0001 U --/--/-- --:--:--.--- a::run() one");
}
