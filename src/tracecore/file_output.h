// The trace-file output: every record is encoded in the binary layout, its text transformed,
// and appended with one write, so that a record is either whole in the file or absent.
//
// The layout has no room for the function name, so the file output announces it: before a
// thread's first record and whenever the thread's current function changes, it writes a ">"
// record whose text is the function name. Readers that only know the bare layout skip ">"
// records; tracecat uses them to print the function of every record.
//
// The base class is portable; the Win32 output only opens the file and writes its header, and
// outputstoragestdfile_t does the same with the C library (tools, tests, benchmarks).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tracecore/record_transform.h"
#include "tracecore/trace.h"

namespace tracecore {

class outputstoragefilebase_t : public outputstorageinterface_t {
 public:
  void write(char kind, std::string_view text, std::string_view function) override;
  // False once the file could not be opened: the output then stays silent.
  bool usable() const noexcept { return state_ != state_t::failed; }

 protected:
  // Opens the file (and writes its header when it is empty); called before the first record.
  virtual bool open() = 0;
  // Appends the bytes with one write; false when they could not be written.
  virtual bool append(const std::uint8_t* data, std::size_t size) = 0;
  // Whether another writer appended to the file since this output's last record (a shared
  // file): its ">" records may have changed what the file says about a thread's function.
  virtual bool appended_by_others() { return false; }

 private:
  enum class state_t { unopened, open, failed };
  state_t state_ = state_t::unopened;
  record_transform_t transform_;
  std::unordered_map<std::uint32_t, std::string> announced_;  // thread -> function in the file
};

// A trace file written through the C library.
class outputstoragestdfile_t final : public outputstoragefilebase_t {
 public:
  // truncate: start a new file (mode 3) rather than append (mode 2). flush_each: hand every
  // record to the system at once, as the Win32 output does.
  outputstoragestdfile_t(std::filesystem::path path, std::string header, bool truncate,
                         bool flush_each);
  ~outputstoragestdfile_t() override;

 protected:
  bool open() override;
  bool append(const std::uint8_t* data, std::size_t size) override;

 private:
  std::filesystem::path path_;
  std::string header_;
  bool truncate_;
  bool flush_each_;
  std::FILE* file_ = nullptr;
};

}  // namespace tracecore
