#include "agent/channel/channel_win32.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "agent/channel/agent_identity_win32.h"
#include "agent/channel/channel_names.h"
#include "agent/channel/channel_security_win32.h"
#include "agent/channel/transfer_block.h"
#include "platform/bytes.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"

namespace agent_channel {
namespace win32 {
namespace {

[[maybe_unused]] constexpr char kTraceSource[] = "agent/Channel.cpp";

using platform::win32::scope_exit;
using platform::win32::unique_handle;
using platform::win32::unique_view;

std::atomic<bool> g_window_missing_reported{false};
std::atomic<bool> g_mapping_missing_reported{false};

std::uint32_t status_of(DWORD error) noexcept { return tracecore::status_from_last_error(error); }

// Opens one of the Agent's mappings. A mapping that does not exist means the Agent is not
// running: an error the first time in the process, an ordinary line afterwards.
unique_handle open_agent_mapping(std::u16string_view name, DWORD access) {
  unique_handle mapping(::OpenFileMappingW(access, FALSE, wide_name(name)));
  if (mapping) return mapping;
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) {
    if (!g_mapping_missing_reported.exchange(true)) {
      QV_TRACE_ERROR("MMF: QVAgent not running", status_of(error));
    } else {
      QV_TRACE(QV_LEVEL(04) "MMF: QVAgent not running");
    }
  } else {
    QV_TRACE_ERROR("OpenFileMapping", status_of(error));
  }
  return {};
}

unique_view map_whole(HANDLE mapping, DWORD access) {
  unique_view view(::MapViewOfFile(mapping, access, 0, 0, 0));
  if (!view) QV_TRACE_ERROR("MapViewOfFile", status_of(::GetLastError()));
  return view;
}

// The windows of the Agent's name seen so far, with the verdict on each: a window is checked,
// and a refused one traced, once.
class agent_windows_t {
 public:
  bool believed(HWND window, DWORD process_id) {
    std::lock_guard hold(lock_);
    for (const seen_t& s : seen_)
      if (s.window == window && s.process_id == process_id) return s.believed;
    std::u16string image;
    const std::optional<std::u16string> installation = registered_installation_dir();
    const agent_check_t check = check_agent_process(process_id, installation, &image);
    if (check != agent_check_t::agent) {
      std::string text = "QVAgent window refused: " + std::string(agent_check_text(check));
      if (check == agent_check_t::image_outside)
        text += " ('" + platform::utf16_to_utf8(image) + "' is not below '" + platform::utf16_to_utf8(*installation) + "')";
      QV_TRACE_ERROR(text.c_str(), status_of(ERROR_ACCESS_DENIED));
    }
    if (seen_.size() >= kRemembered) seen_.erase(seen_.begin());
    seen_.push_back({window, process_id, check == agent_check_t::agent});
    return seen_.back().believed;
  }

 private:
  static constexpr std::size_t kRemembered = 16;
  struct seen_t {
    HWND window;
    DWORD process_id;
    bool believed;
  };
  std::mutex lock_;
  std::vector<seen_t> seen_;
};

agent_windows_t& agent_windows() {
  static agent_windows_t windows;
  return windows;
}

// The believed Agent's process, kept from one transfer to the next while it runs: finding it
// costs a window search, checking the kept handle one wait. Only touched while the channel
// mutex is held, which serialises the threads of a process as well as the processes.
class agent_process_t {
 public:
  // Whether a believed Agent runs; `process` is its process to wait on beside the
  // acknowledgement, null when it cannot be opened for that (the wait is then for the
  // acknowledgement alone).
  bool find(HANDLE& process) {
    if (process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      process = process_.get();
      return true;
    }
    process_.reset();
    HWND agent = find_agent_window();
    if (!agent) return false;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(agent, &pid);
    if (pid != 0) process_.reset(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    process = process_.get();
    return true;
  }

 private:
  unique_handle process_;
};

void trace_given_up(const char* what, std::uint32_t ms, DWORD error) {
  char text[96];
  std::snprintf(text, sizeof text, "%s within %u ms: transfer given up", what, unsigned(ms));
  QV_TRACE_ERROR(text, status_of(error));
}

// Writes the transfer block into the buffer; returns the bytes written, 0 when it does not fit.
using block_writer_fn = std::function<std::size_t(std::span<std::uint8_t>)>;
// Creates and fills the payload mapping of a transfer; nothing when it cannot (traced).
using payload_fn = std::function<std::optional<payload_mapping_t>()>;

enum class outcome_t { no_mutex, no_payload, attempted };

// One transfer: the block goes into the shared buffer under the mutex, the Agent is signalled
// and the acknowledgement awaited, each wait within its bound. Returns the result word through
// `result` when the Agent acknowledged.
//
// The payload mapping is created and closed while the mutex is held: its name is the same for
// every browser, so a second browser creating it while the first one's transfer runs would
// open the first one's mapping and write its block into it.
outcome_t handshake(const channel_waits_t& bounds, agent_process_t& agent, const payload_fn& make_payload,
                    const block_writer_fn& write_block, std::uint32_t* result) {
  const name_set_t& names = channel_names;

  // 1. The mutex.
  unique_handle mutex = obtain_channel_mutex();
  if (!mutex) return outcome_t::no_mutex;

  // 2. Wait for it. An abandoned mutex belonged to a browser that died holding it: the wait
  // has made it ours all the same, and giving up here would lock every browser out for good.
  // Any process of the session may open the mutex and keep it: the wait is bounded.
  const DWORD waited = ::WaitForSingleObject(mutex.get(), bounds.mutex_ms);
  if (waited == WAIT_ABANDONED) {
    QV_TRACE_ERROR("Mutex abandoned by its last owner; taken over", status_of(ERROR_ABANDONED_WAIT_0));
  } else if (waited == WAIT_TIMEOUT) {
    trace_given_up("channel mutex not free", bounds.mutex_ms, ERROR_TIMEOUT);
    return outcome_t::no_mutex;
  } else if (waited != WAIT_OBJECT_0) {
    QV_TRACE_ERROR("WaitForSingleObject on Mutex", status_of(::GetLastError()));
    return outcome_t::no_mutex;
  }
  auto release_mutex = scope_exit([&mutex]() noexcept { ::ReleaseMutex(mutex.get()); });

  std::optional<payload_mapping_t> payload;
  if (make_payload) {
    payload = make_payload();
    if (!payload) return outcome_t::no_payload;
  }

  // 3. The buffer.
  unique_handle buffer = open_agent_mapping(names.buffer, FILE_MAP_WRITE);
  unique_view view;
  if (buffer) view = map_whole(buffer.get(), FILE_MAP_WRITE);

  // Without the buffer the Agent is not there (or not reachable): nothing more to report.
  if (!buffer || !view) return outcome_t::attempted;

  // 4. The events.
  unique_handle ack(::OpenEventW(SYNCHRONIZE, FALSE, wide_name(names.ack_event)));
  const DWORD ack_error = ack ? ERROR_SUCCESS : ::GetLastError();
  unique_handle ready(::OpenEventW(EVENT_MODIFY_STATE, FALSE, wide_name(names.ready_event)));
  const DWORD ready_error = ready ? ERROR_SUCCESS : ::GetLastError();
  if (!ack) {
    QV_TRACE_ERROR("no AckEvent", status_of(ack_error));
  } else if (!ready) {
    QV_TRACE_ERROR("no ReadyEvent", status_of(ready_error));
  }
  if (!ack || !ready) return outcome_t::attempted;

  // 5. The block, the signal and the acknowledgement. The block is written into the view's
  // real size, never past it, whatever the Agent chose for its buffer.
  const std::size_t view_size = mapped_view_size(view.get());
  std::span<std::uint8_t> shared(static_cast<std::uint8_t*>(view.get()), view_size);
  if (write_block(shared) == 0) {
    QV_TRACE_ERROR("transfer block does not fit into the Agent's buffer", status_of(ERROR_INSUFFICIENT_BUFFER));
    return outcome_t::attempted;
  }
  // Only the believed Agent is signalled; without one the refusal has been traced.
  HANDLE agent_process = nullptr;
  if (!agent.find(agent_process)) return outcome_t::attempted;
  // An acknowledgement that came after its transfer had given up (a slow Agent, a browser that
  // died waiting) is still set: it answers no block of this transfer.
  ::WaitForSingleObject(ack.get(), 0);
  if (!::SetEvent(ready.get())) {
    QV_TRACE_ERROR("SetEvent", status_of(::GetLastError()));
    return outcome_t::attempted;
  }
  const HANDLE waits[2] = {ack.get(), agent_process};
  const DWORD acknowledged =
      ::WaitForMultipleObjects(agent_process ? 2 : 1, waits, FALSE, bounds.acknowledgement_ms);
  if (acknowledged == WAIT_TIMEOUT) {
    // Withdrawn unless the Agent took it already: nothing may act later on a block whose
    // transfer the component has given up, and whose payload it closes now.
    ::ResetEvent(ready.get());
    trace_given_up("QVAgent did not acknowledge", bounds.acknowledgement_ms, ERROR_TIMEOUT);
    return outcome_t::attempted;
  }
  if (acknowledged == WAIT_OBJECT_0 + 1) {
    QV_TRACE_ERROR("QVAgent ended during the transfer", status_of(ERROR_PROCESS_ABORTED));
    return outcome_t::attempted;
  }
  if (acknowledged != WAIT_OBJECT_0) {
    QV_TRACE_ERROR("cannot transfer the rest from client", status_of(::GetLastError()));
    return outcome_t::attempted;
  }

  // 6. The result of a relayed message.
  if (result) *result = platform::load_le32(shared.data() + relay_result_offset);
  // 7. Events, view, buffer, payload and mutex are released by their owners, in reverse order.
  return outcome_t::attempted;
}

}  // namespace

HWND find_agent_window() {
  const wchar_t* name = wide_name(agent_window_name);
  ::SetLastError(ERROR_SUCCESS);
  HWND agent = ::FindWindowExW(nullptr, nullptr, name, name);
  if (agent) {
    // A program may copy the name: the first window whose process passes the checks is the
    // Agent's.
    for (; agent; agent = ::FindWindowExW(nullptr, agent, name, name)) {
      DWORD pid = 0;
      ::GetWindowThreadProcessId(agent, &pid);
      if (pid != 0 && agent_windows().believed(agent, pid)) return agent;
    }
    return nullptr;
  }
  const DWORD error = ::GetLastError();
  // No window and no other complaint means the Agent simply is not running.
  if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND) {
    if (!g_window_missing_reported.exchange(true)) {
      QV_TRACE_ERROR("QVAgent not running", status_of(ERROR_FILE_NOT_FOUND));
    } else {
      QV_TRACE(QV_LEVEL(04) "QVAgent not running");
    }
  } else {
    QV_TRACE_ERROR("No access to QvAgent", status_of(error));
  }
  return nullptr;
}

void reset_missing_reports() noexcept {
  g_window_missing_reported = false;
  g_mapping_missing_reported = false;
}

std::optional<payload_mapping_t> create_payload_mapping(std::u16string_view name, std::size_t size) {
  std::uint32_t status = 0;
  security_attributes_t* security = security_attributes_t::shared(object_kind_t::mapping, status);
  if (!security) {
    QV_TRACE_ERROR("SA", status);
    return std::nullopt;
  }
  payload_mapping_t out;
  const auto size64 = static_cast<std::uint64_t>(size);
  out.mapping.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, security->get(), PAGE_READWRITE,
                                         static_cast<DWORD>(size64 >> 32), static_cast<DWORD>(size64),
                                         wide_name(name)));
  if (!out.mapping) {
    QV_TRACE_ERROR("CreateFileMapping", status_of(::GetLastError()));
    return std::nullopt;
  }
  // A mapping of that name that still exists was made by someone else (the Agent may also
  // still be closing the last one): that maker chose its size and security and could read what
  // the component wrote. The transfer fails; the next one tries again.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    const std::string text = "payload mapping " + platform::utf16_to_utf8(name) + " exists already: not written into";
    QV_TRACE_ERROR(text.c_str(), status_of(ERROR_ALREADY_EXISTS));
    return std::nullopt;
  }
  apply_low_integrity_label(out.mapping.get());
  out.view = map_whole(out.mapping.get(), FILE_MAP_WRITE);
  if (!out.view) return std::nullopt;
  out.size = size;
  return out;
}

unique_handle obtain_channel_mutex() {
  const name_set_t& names = channel_names;
  std::uint32_t status = 0;
  security_attributes_t* security = security_attributes_t::shared(object_kind_t::mutex, status);
  unique_handle mutex;
  bool created = false;
  if (security) {
    mutex.reset(::CreateMutexW(security->get(), FALSE, wide_name(names.mutex)));
    if (!mutex) status = status_of(::GetLastError());
    else created = ::GetLastError() != ERROR_ALREADY_EXISTS;
  }
  if (mutex) {
    // A mutex that already existed carries what its creator gave it: its security
    // attributes were not applied either, and relabelling it on every transfer is work for
    // nothing (and refused where this process is not its owner).
    if (created) apply_low_integrity_label(mutex.get());
    return mutex;
  }
  QV_TRACE_ERROR("Failed to create mutex. OK. Try to open it.", status);
  if (status == status_of(ERROR_ACCESS_DENIED)) {
    mutex.reset(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, wide_name(names.mutex)));
    if (!mutex) {
      status = status_of(::GetLastError());
      QV_TRACE_ERROR("Failed to open mutex. BAD.", status);
    }
  }
  if (!mutex) QV_TRACE_ERROR("Create Mutex failed", status);
  return mutex;
}

std::size_t mapped_view_size(const void* view) noexcept {
  MEMORY_BASIC_INFORMATION info{};
  if (!view || ::VirtualQuery(view, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT) return 0;
  // The region runs from the view's base; a view always starts at its allocation base.
  return static_cast<std::size_t>(info.RegionSize) -
         static_cast<std::size_t>(static_cast<const std::uint8_t*>(view) - static_cast<const std::uint8_t*>(info.BaseAddress));
}

}  // namespace win32

channel_waits_t process_channel_waits() {
  static const channel_waits_t waits = [] {
    const std::optional<std::string> text = platform::get_env(kChannelWaitsVariable);
    return text ? shortened_waits(*text) : kChannelWaits;
  }();
  return waits;
}

namespace {

using platform::win32::unique_handle;
using platform::win32::unique_view;
using win32::handshake;

class win32_channel_t final : public channel_t {
 public:
  explicit win32_channel_t(channel_waits_t waits) noexcept : waits_(waits) {}

  window_handle_t find_agent_window() override {
    return reinterpret_cast<window_handle_t>(win32::find_agent_window());
  }

  std::uint32_t relay_message(window_handle_t target, std::uint32_t message, std::uint32_t wparam,
                              std::uint32_t lparam) override {
    std::uint32_t result = 0;
    const relay_fields_t fields{::GetCurrentProcessId(), target, message, wparam, lparam};
    handshake(waits_, agent_process_, nullptr, [&](std::span<std::uint8_t> out) { return write_relay_block(out, fields); }, &result);
    return result;
  }

  bool send_text(std::string_view text, window_handle_t target, std::uint32_t message,
                 std::string_view name) override {
    if (text.empty() && name.empty()) {
      QV_TRACE_ERROR("invalid data to send", win32::status_of(ERROR_INVALID_PARAMETER));
      return false;
    }
    auto payload = [&]() -> std::optional<win32::payload_mapping_t> {
      auto mapping = win32::create_payload_mapping(channel_names.text_payload, text_payload_size(text));
      if (!mapping || write_text_payload(mapping->bytes(), text) == 0) {
        QV_TRACE_ERROR("cannot create mapping to send", win32::status_of(ERROR_INVALID_HANDLE));
        return std::nullopt;
      }
      return mapping;
    };
    const DWORD pid = ::GetCurrentProcessId();
    return handshake(waits_, agent_process_, payload,
                     [&](std::span<std::uint8_t> out) { return write_text_block(out, pid, target, message, name); },
                     nullptr) == win32::outcome_t::attempted;
  }

  bool send_block(std::span<const std::uint8_t> block, window_handle_t target, std::uint32_t message,
                  std::uint32_t code) override {
    if (block.empty()) {
      QV_TRACE_ERROR("invalid data to pass", win32::status_of(ERROR_INVALID_PARAMETER));
      return false;
    }
    auto payload = [&]() -> std::optional<win32::payload_mapping_t> {
      auto mapping = win32::create_payload_mapping(channel_names.block_payload, block_payload_size(block.size()));
      if (!mapping || write_block_payload(mapping->bytes(), block) == 0) {
        QV_TRACE_ERROR("cannot create mapping to pass", win32::status_of(ERROR_INVALID_HANDLE));
        return std::nullopt;
      }
      return mapping;
    };
    const DWORD pid = ::GetCurrentProcessId();
    return handshake(waits_, agent_process_, payload,
                     [&](std::span<std::uint8_t> out) { return write_storage_block(out, pid, target, message, code); },
                     nullptr) == win32::outcome_t::attempted;
  }

  received_block_t read_block_from_agent() override {
    unique_handle mapping = win32::open_agent_mapping(channel_names.agent_block, FILE_MAP_READ);
    if (!mapping) return {};
    unique_view view = win32::map_whole(mapping.get(), FILE_MAP_READ);
    if (!view) return {};
    const std::size_t size = win32::mapped_view_size(view.get());
    return read_agent_block({static_cast<const std::uint8_t*>(view.get()), size});
  }

 private:
  channel_waits_t waits_;
  win32::agent_process_t agent_process_;
};

}  // namespace

std::shared_ptr<channel_t> make_win32_channel(channel_waits_t waits) { return std::make_shared<win32_channel_t>(waits); }

}  // namespace agent_channel
