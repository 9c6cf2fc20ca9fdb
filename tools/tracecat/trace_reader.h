// Reads trace files: the text header, then the binary records with their text transform
// reversed. The reader works on bytes it was given and never reads outside them; a file that
// is not a trace file, or that ends inside its header or a record, is reported as such, with
// everything read before the fault kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tracecat {

struct record_t {
  std::uint32_t thread = 0;
  char kind = 0;
  std::string text;
  std::string function;  // the thread's function as the file announced it ("" when unknown)
  std::string date;      // the last date and time stamps before this record ("" before any)
  std::string time;
  std::size_t offset = 0;  // of the record in the file
};

enum class read_status_t {
  ok,
  not_a_trace_file,  // does not start with the "trace3" line
  header_cut_short,  // the header has no end line "."
  record_cut_short,  // the file ends inside a record
  bad_record,        // a record of an unknown kind
};

struct trace_file_t {
  read_status_t status = read_status_t::ok;
  std::string error;                      // what went wrong and where, for people
  std::vector<std::string> header_lines;  // without line ends, the end line "." excluded
  std::vector<record_t> records;          // ">" function announcements are not listed
};

trace_file_t read_trace(std::string_view bytes);

// One printable line: "0x<thread> <kind> <date> <time> <function>() <text>".
std::string format_record(const record_t& r);

}  // namespace tracecat
