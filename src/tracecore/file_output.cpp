#include "tracecore/file_output.h"

#include <memory>
#include <span>

#include "platform/platform.h"
#include "tracecore/record_codec.h"

namespace tracecore {

namespace {
// Records that fit are assembled on the stack; longer ones on the heap.
constexpr std::size_t kStackBytes = 512;
constexpr std::size_t kMaxFunction = 255;

// Asking the system for the thread ID can be a system call; a thread's ID never changes.
std::uint32_t this_thread_id() noexcept {
  thread_local std::uint32_t id = platform::thread_id();
  return id;
}
}  // namespace

void outputstoragefilebase_t::write(char kind, std::string_view text, std::string_view function) {
  if (state_ == state_t::failed) return;
  if (state_ == state_t::unopened) {
    state_ = open() ? state_t::open : state_t::failed;
    if (state_ == state_t::failed) return;
  }
  std::uint32_t thread = this_thread_id();
  function = function.substr(0, kMaxFunction);
  if (appended_by_others()) announced_.clear();
  text = text.substr(0, record_max_text);
  auto known = announced_.find(thread);
  bool announce = known == announced_.end() || known->second != function;

  std::size_t total = record_size(text) + (announce ? record_size(function) : 0);
  std::uint8_t stack[kStackBytes];
  std::unique_ptr<std::uint8_t[]> heap;
  std::uint8_t* buf = stack;
  if (total > kStackBytes) {
    heap = std::make_unique<std::uint8_t[]>(total);
    buf = heap.get();
  }
  std::span<std::uint8_t> out(buf, total);
  std::size_t used = 0;
  if (announce) used += encode_record(out, thread, kind_ignored, function, transform_);
  used += encode_record(out.subspan(used), thread, kind, text, transform_);
  if (used != total) return;
  if (append(buf, total) && announce) announced_[thread] = std::string(function);
}

outputstoragestdfile_t::outputstoragestdfile_t(std::filesystem::path path, std::string header,
                                               bool truncate, bool flush_each)
    : path_(std::move(path)), header_(std::move(header)), truncate_(truncate), flush_each_(flush_each) {}

outputstoragestdfile_t::~outputstoragestdfile_t() {
  if (file_) std::fclose(file_);
}

bool outputstoragestdfile_t::open() {
#if defined(_WIN32)
  file_ = _wfopen(path_.c_str(), truncate_ ? L"wb" : L"ab");
#else
  file_ = std::fopen(path_.c_str(), truncate_ ? "wb" : "ab");
#endif
  if (!file_) return false;
  std::fseek(file_, 0, SEEK_END);
  if (std::ftell(file_) == 0 && !header_.empty()) {
    if (std::fwrite(header_.data(), 1, header_.size(), file_) != header_.size()) return false;
    std::fflush(file_);
  }
  // A record handed over at once needs no buffer: each one goes to the system in one write,
  // without a copy into the stream's buffer first.
  if (flush_each_) std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

bool outputstoragestdfile_t::append(const std::uint8_t* data, std::size_t size) {
  return std::fwrite(data, 1, size, file_) == size;
}

}  // namespace tracecore
