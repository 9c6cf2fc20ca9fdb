/*
 * Turns trace file bytes into a header and records. It checks the opening magic, collects CRLF
 * header lines up to ".", and then decodes records in order. Along the way it remembers each
 * thread's function from the kind_ignored announcements and the latest date and time stamps, and
 * copies both onto every listed record. At the first fault it sets status and error and returns
 * what it had read so far. format_record renders one record as a line.
 */
#include "tracecat/trace_reader.h"

#include <cstdio>
#include <unordered_map>

#include "platform/bytes.h"
#include "tracecore/file_header.h"
#include "tracecore/record_codec.h"
#include "tracecore/trace.h"

namespace tracecat {

namespace {

// If no "." line starts within the first 64 KiB, the header is reported cut short.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

bool known_kind(char k) {
  switch (k) {
    case tracecore::kind_message:
    case tracecore::kind_error:
    case tracecore::kind_debug:
    case tracecore::kind_leave:
    case tracecore::kind_time:
    case tracecore::kind_date:
    case tracecore::kind_ignored:
      return true;
    default:
      return false;
  }
}

std::string where(std::size_t offset) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "at byte %zu", offset);
  return buf;
}

}  // namespace

trace_file_t read_trace(std::string_view bytes) {
  trace_file_t out;
  // substr of a shorter input only yields a shorter view, so a tiny file fails the comparison
  // instead of overrunning.
  if (bytes.substr(0, tracecore::tracefile_magic.size()) != tracecore::tracefile_magic) {
    out.status = read_status_t::not_a_trace_file;
    out.error = "not a trace file: it does not begin with the line \"trace3\"";
    return out;
  }
  // Scanning starts at 0, so the opening magic line is kept as the first header line.
  std::size_t pos = 0;
  bool ended = false;
  while (pos < bytes.size() && pos < kMaxHeaderBytes) {
    auto eol = bytes.find("\r\n", pos);
    if (eol == std::string_view::npos) break;
    std::string_view line = bytes.substr(pos, eol - pos);
    pos = eol + 2;
    if (line == ".") {
      ended = true;
      break;
    }
    out.header_lines.emplace_back(line);
  }
  if (!ended) {
    out.status = read_status_t::header_cut_short;
    out.error = "trace file cut short: its header has no end line \".\"";
    return out;
  }

  // Created once and handed to every decode_record call, in file order.
  tracecore::record_transform_t transform;
  // The reader sees only the bytes after the "." line. offset adds pos back: with a 20-byte header
  // and the reader at 5, the offset is 25.
  platform::byte_reader in(bytes.data() + pos, bytes.size() - pos);
  std::unordered_map<std::uint32_t, std::string> functions;
  std::string date, time;
  tracecore::decoded_record_t rec;
  while (true) {
    std::size_t offset = pos + in.position();
    auto st = tracecore::decode_record(in, transform, rec);
    // The only way to finish with status ok.
    if (st == tracecore::decode_status_t::end) break;
    if (st == tracecore::decode_status_t::truncated) {
      out.status = read_status_t::record_cut_short;
      out.error = "trace file cut short: the record " + where(offset) + " ends past the end of the file";
      return out;
    }
    if (!known_kind(rec.kind)) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "damaged trace file: record %s has unknown kind 0x%02X",
                    where(offset).c_str(), unsigned(static_cast<unsigned char>(rec.kind)));
      out.status = read_status_t::bad_record;
      out.error = buf;
      return out;
    }
    // Announcements set the thread's current function and are not listed themselves.
    if (rec.kind == tracecore::kind_ignored) {
      functions[rec.thread] = rec.text;
      continue;
    }
    // Stamps are listed too, and they also set what later records carry.
    if (rec.kind == tracecore::kind_date) date = rec.text;
    if (rec.kind == tracecore::kind_time) time = rec.text;
    record_t r;
    r.thread = rec.thread;
    r.kind = rec.kind;
    r.text = std::move(rec.text);
    auto f = functions.find(rec.thread);
    if (f != functions.end()) r.function = f->second;
    r.date = date;
    r.time = time;
    r.offset = offset;
    out.records.push_back(std::move(r));
  }
  return out;
}

std::string format_record(const record_t& r) {
  char head[32];
  // Thread 26 prints as 0x001a; IDs with more than four hex digits widen the field.
  std::snprintf(head, sizeof head, "0x%04x %c ", unsigned(r.thread), r.kind);
  std::string line = head;
  // Placeholders stand in until the file's first stamp.
  line.append(r.date.empty() ? "--/--/--" : r.date).append(" ");
  line.append(r.time.empty() ? "--:--:--.---" : r.time).append(" ");
  line.append(r.function).append("() ").append(r.text);
  return line;
}

}  // namespace tracecat
