/*
 * Stands in for the desktop Agent that a browser component talks to. start creates the named
 * shared buffer with its two events, the BLOCK_TO_FF mapping and the Agent and avatar windows,
 * after optionally publishing a manifest lookup table and the quick-link setting. A serving thread
 * waits on the data-ready event, reads each transfer block and its payload, logs it, dispatches it
 * through transfer_handlers and, for storage blocks, block_handlers, and then acknowledges with
 * the buffer-ready event. Answers are queued in after_ack_ and run only after that
 * acknowledgement: send_notice writes a length-prefixed block into BLOCK_TO_FF and posts
 * WM_QV_AGENT_REQUEST to an announced browser window. Each fault_t option makes one step of this
 * exchange misbehave, and every event goes to agent_log_t as one JSON line.
 */
#include "dev-agent/dev_agent.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "agent/channel/channel_names.h"
#include "agent/storage/message_codec.h"
#include "dev-agent/block_json.h"
#include "agent/settings/installation_dir_win32.h"
#include "manifest/locations/location_source_win32.h"
#include "manifest/locations/lookup_table_builder.h"
#include "manifest/locations/manifest_folders.h"
#include "manifest/reader.h"
#include "platform/bytes.h"
#include "platform/utf.h"
#include "qvoset/settings_store_win32.h"

namespace dev_agent {
namespace {

// The profile's items as a data notice carries them. Each names the fields it fills by their
// dbname alone (memid -1: any field with that name), as the profiles file does.
void add_profile_items(const profile_t& profile, std::vector<ffactions::profile_item_t>& items) {
  for (const auto& item : profile.items) {
    ffactions::profile_item_t out;
    out.dbname = item.dbname;
    out.displayname = platform::utf8_to_utf16(item.displayname);
    // Values are held in secret_u16_t rather than a plain string.
    out.value = platform::secret_u16_t(platform::utf8_to_utf16(item.value));
    out.memid = -1;
    items.push_back(std::move(out));
  }
}


using agent_channel::channel_names;
using json = nlohmann::ordered_json;
using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;
using platform::win32::unique_handle;
using platform::win32::unique_view;

// Works because wchar_t is 16-bit UTF-16 on Windows; the result is used as a C string, so the
// name's data must be followed by a terminator.
const wchar_t* wide(std::u16string_view name) { return reinterpret_cast<const wchar_t*>(name.data()); }

constexpr wchar_t kAvatarClass[] = L"QV_GlobalAvatarClass";
constexpr wchar_t kAvatarTitle[] = L"QV_GlobalAvatar";

// Every message the Agent and the component register, so that the log names them.
constexpr const wchar_t* kRegisteredNames[] = {
    L"WM_QV_AGENT_REQUEST",          L"WM_QV_ACTIONREQUEST_FRHOOK",    L"WM_QV_HOOK_FFWM",
    L"QV_FBICONMENU_COMMAND",        L"QV_FBICONMENU_REQUEST",         L"WM_QV_AGENT_FFMEMBLOCK",
    L"WM_QV_AGENT_MANIFEST",         L"WM_QV_AGENT_SPAWN_FLM",         L"WM_QV_AGENT_SPAWN_DASHBOARD",
    L"WM_QV_AGENT_SPAWN_HELP",       L"WM_QV_AGENT_HASFINGERS",        L"WM_QV_FBVIEW_FILLINREPLY",
    L"WM_QV_FBVIEW_CHECKLOGONREPLY", L"WM_QV_AGENT_GAVATAR_ACTIVATION",
};

// The window procedures have no other way to reach the agent. start sets this before the classes
// are registered and the windows created, since creation already sends messages; the destructor
// clears it only after both windows are released.
agent_t* g_agent = nullptr;

LRESULT CALLBACK agent_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_agent) return g_agent->agent_window_message(window, message, wparam, lparam);
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK avatar_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_agent) return g_agent->avatar_window_message(window, message, wparam, lparam);
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// The exact size of a section (a mapping) as its creator made it, where the system tells it;
// otherwise the size of the view, which is a whole number of pages.
using query_section_fn = LONG(NTAPI*)(HANDLE, int, void*, SIZE_T, SIZE_T*);
// Mirrors the structure NtQuerySection fills for information class 0, the basic information that
// holds the section's size.
struct section_basic_information_t {
  void* base;
  ULONG attributes;
  LARGE_INTEGER size;
};

// The function is looked up once (the static). For example, a 100-byte section gives 100 through
// the query; without the query it gives the view's region, a whole number of pages, and 0 if
// VirtualQuery fails.
std::size_t section_size(HANDLE mapping, const void* view) {
  static const auto query = reinterpret_cast<query_section_fn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySection")));
  section_basic_information_t info{};
  // A status of zero or more is NT success; a size of 0 is not trusted and falls through to the
  // view's size.
  if (query && query(mapping, 0, &info, sizeof info, nullptr) >= 0 && info.size.QuadPart > 0)
    return static_cast<std::size_t>(info.size.QuadPart);
  MEMORY_BASIC_INFORMATION region{};
  if (::VirtualQuery(view, &region, sizeof region) != sizeof region) return 0;
  return region.RegionSize;
}

// Handles travel as 32-bit values and are logged signed, the same way deliver_relayed sign-extends
// them.
json handle_json(std::uint32_t h) { return static_cast<std::int32_t>(h); }

// Action requests as the Agent's hook posts them (lParam of "WM_QV_ACTIONREQUEST_FRHOOK").
constexpr std::int32_t kActionCacheUpdated = 4;

constexpr wchar_t kQuickLinkSetting[] = L"quicklink_filename";

}  // namespace

// Tries each fault in turn by comparing against fault_text, so the two functions always agree;
// unknown text gives nullopt.
std::optional<fault_t> fault_from_text(const std::string& text) {
  for (fault_t f : {fault_t::none, fault_t::no_ack, fault_t::exit_mid_transfer, fault_t::malformed_block,
                    fault_t::wrong_request_id, fault_t::hold_mutex, fault_t::hung_windows})
    if (text == fault_text(f)) return f;
  return std::nullopt;
}

const char* fault_text(fault_t f) {
  switch (f) {
    case fault_t::none: return "none";
    case fault_t::no_ack: return "no-ack";
    case fault_t::exit_mid_transfer: return "exit-mid-transfer";
    case fault_t::malformed_block: return "malformed-block";
    case fault_t::wrong_request_id: return "wrong-request-id";
    case fault_t::hold_mutex: return "hold-mutex";
    case fault_t::hung_windows: return "hung-windows";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

// take_transfer searches this table in order. An entry matches on kind, and also on the registered
// message number when its message name is not null, so the relay entry takes a relay for any
// message.
const agent_t::transfer_handler_t agent_t::transfer_handlers[] = {
    {agent_channel::kind_relay, nullptr, &agent_t::deliver_relayed},
    {agent_channel::kind_block, L"WM_QV_AGENT_FFMEMBLOCK", &agent_t::on_storage_block},
    {agent_channel::kind_text, L"WM_QV_AGENT_MANIFEST", &agent_t::on_manifest_file},
};

// on_storage_block searches this table by the block code of the transfer header.
const agent_t::block_handler_t agent_t::block_handlers[] = {
    {ffactions::block_reply_window, &agent_t::on_reply_window},
    {ffactions::block_fillin_request, &agent_t::on_fillin_request},
    {ffactions::block_create_manifest, &agent_t::on_create_manifest},
    {ffactions::block_profile_operation, &agent_t::on_profile_operation},
    {ffactions::block_change_password, &agent_t::on_change_password},
};

// Returns the first trained-N.xml that does not exist, counting from 1: with trained-1.xml and
// trained-2.xml present it returns trained-3.xml. A name whose existence check reports an error is
// skipped like one that exists.
std::filesystem::path trained_manifest_path(const std::filesystem::path& folder) {
  for (unsigned n = 1;; ++n) {
    auto candidate = folder / ("trained-" + std::to_string(n) + ".xml");
    std::error_code ec;
    if (!std::filesystem::exists(candidate, ec) && !ec) return candidate;
  }
}

agent_t::agent_t(options_t options, std::vector<profile_t> profiles, agent_log_t& log)
    : options_(std::move(options)), profiles_(std::move(profiles)), log_(log) {
  // Each name is registered once here, so that message_name can turn numbers back into names for
  // the log.
  for (const wchar_t* name : kRegisteredNames)
    registered_.emplace_back(::RegisterWindowMessageW(name), platform::wide_to_utf8(name));
}

agent_t::~agent_t() {
  // thread_ is set only if start got that far. The serving thread is stopped and joined before the
  // windows and mappings it uses are released.
  if (thread_) {
    ::SetEvent(stop_.get());
    ::WaitForSingleObject(thread_.get(), INFINITE);
  }
  avatar_window_.reset();
  agent_window_.reset();
  g_agent = nullptr;
  if (quicklinks_set_) {
    // Puts back the setting that was there before start, or removes it if there was none.
    if (previous_quicklinks_) qvoset::write_setting(kQuickLinkSetting, *previous_quicklinks_);
    else qvoset::remove_setting(kQuickLinkSetting);
  }
}

// Answers from the cache built in the constructor; a name not in it is registered now, which gives
// the same system-wide number.
UINT agent_t::registered(const wchar_t* name) const {
  const std::string narrow = platform::wide_to_utf8(name);
  for (const auto& [number, text] : registered_)
    if (text == narrow) return number;
  return ::RegisterWindowMessageW(name);
}

// Numbers that are not in the cache are logged as decimals.
std::string agent_t::message_name(UINT message) const {
  for (const auto& [number, text] : registered_)
    if (number == message) return text;
  return std::to_string(message);
}

// The steps run in a fixed order, and any failure returns false with error set. The buffer, its
// events and BLOCK_TO_FF come first, then the optional held mutex, lookup table and quick-link
// setting, then the window classes, the serving thread and finally the windows.
bool agent_t::start(std::string& error) {
  auto fail = [&](const char* what) {
    error = std::string(what) + " (error " + std::to_string(::GetLastError()) + ")";
    return false;
  };
  buffer_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, buffer_size,
                                     wide(channel_names.buffer)));
  if (!buffer_) return fail("cannot create the buffer mapping");
  // On an existing name CreateFileMappingW still returns a handle and reports
  // ERROR_ALREADY_EXISTS; this check must follow the call directly, before anything else changes
  // the last error.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    error = "another Agent is running: the buffer mapping exists";
    return false;
  }
  buffer_view_.reset(::MapViewOfFile(buffer_.get(), FILE_MAP_WRITE, 0, 0, 0));
  if (!buffer_view_) return fail("cannot map the buffer");
  // Both events are auto-reset, so each SetEvent releases exactly one wait.
  data_ready_.reset(::CreateEventW(nullptr, FALSE, FALSE, wide(channel_names.ready_event)));
  buffer_ready_.reset(::CreateEventW(nullptr, FALSE, FALSE, wide(channel_names.ack_event)));
  if (!data_ready_ || !buffer_ready_) return fail("cannot create the events");
  agent_block_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, agent_block_capacity,
                                          wide(channel_names.agent_block)));
  if (!agent_block_) return fail("cannot create BLOCK_TO_FF");
  agent_block_view_.reset(::MapViewOfFile(agent_block_.get(), FILE_MAP_WRITE, 0, 0, 0));
  if (!agent_block_view_) return fail("cannot map BLOCK_TO_FF");
  // The stop event is manual-reset and unnamed: once set it stays signalled, so the serving thread
  // sees it however late it next waits.
  stop_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop_) return fail("cannot create the stop event");
  if (options_.fault == fault_t::hold_mutex) {
    // As any process of the session could: open the browsers' mutex, take it, keep it.
    held_mutex_.reset(::CreateMutexW(nullptr, FALSE, wide(channel_names.mutex)));
    // The wait gives up after 10 seconds if another process holds the mutex.
    if (!held_mutex_ || ::WaitForSingleObject(held_mutex_.get(), 10000) != WAIT_OBJECT_0)
      return fail("cannot take the channel mutex");
  }
  // Before the windows: whoever sees the Agent's window finds the table in place.
  if (!options_.manifests_path.empty()) {
    std::error_code ec;
    warn_outside_manifest_folders(std::filesystem::absolute(std::filesystem::u8path(options_.manifests_path), ec));
    if (!publish_lookup_table(error)) return false;
  }
  if (!options_.quicklinks_path.empty() && !publish_quicklinks(error)) return false;

  g_agent = this;
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const std::wstring agent_name(wide(agent_channel::agent_window_name));
  WNDCLASSW agent_class{};
  agent_class.lpfnWndProc = agent_window_proc;
  agent_class.hInstance = instance;
  agent_class.lpszClassName = agent_name.c_str();
  WNDCLASSW avatar_class{};
  avatar_class.lpfnWndProc = avatar_window_proc;
  avatar_class.hInstance = instance;
  avatar_class.lpszClassName = kAvatarClass;
  if (!::RegisterClassW(&agent_class) || !::RegisterClassW(&avatar_class)) return fail("cannot register the classes");

  // The serving thread starts before the windows exist, so transfers can be taken even while they
  // are being created.
  thread_.reset(::CreateThread(nullptr, 0, serve_thread, this, 0, nullptr));
  if (!thread_) return fail("cannot start the serving thread");

  avatar_window_.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, kAvatarClass, kAvatarTitle, WS_POPUP, 0, 0, 0, 0,
                                         nullptr, nullptr, instance, nullptr));
  agent_window_.reset(::CreateWindowExW(0, agent_name.c_str(), agent_name.c_str(), WS_OVERLAPPED, 0, 0, 0, 0,
                                        nullptr, nullptr, instance, nullptr));
  if (!avatar_window_ || !agent_window_) return fail("cannot create the windows");

  log_.write({{"event", "start"},
              {"pid", ::GetCurrentProcessId()},
              {"window", reinterpret_cast<std::intptr_t>(agent_window_.get())},
              {"version", options_.version},
              {"fault", fault_text(options_.fault)},
              {"profiles", profiles_.size()}});
  // Warnings collected before the log's start entry are written after it and then dropped.
  for (const auto& warning : warnings_) log_.write(warning);
  warnings_.clear();
  if (lookup_table_) log_.write(lookup_entry_);
  if (quicklinks_set_)
    log_.write({{"event", "quicklinks"},
                {"setting", "quicklink_filename"},
                {"file", platform::wide_to_utf8(std::filesystem::absolute(std::filesystem::u8path(options_.quicklinks_path)).wstring())}});
  return true;
}

// Records the absolute path of the quick-link file in the quicklink_filename setting, after saving
// any previous value so the destructor can put it back.
bool agent_t::publish_quicklinks(std::string& error) {
  std::error_code ec;
  const auto file = std::filesystem::absolute(std::filesystem::u8path(options_.quicklinks_path), ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) {
    error = "no quick-link file at " + options_.quicklinks_path;
    return false;
  }
  std::wstring previous;
  if (qvoset::read_setting(kQuickLinkSetting, previous) == S_OK) previous_quicklinks_ = previous;
  const HRESULT hr = qvoset::write_setting(kQuickLinkSetting, file.wstring());
  if (hr != S_OK) {
    char text[16];
    // Sixteen characters hold "0x", the eight hex digits and the terminator.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    error = std::string("cannot write the setting quicklink_filename: ") + text;
    return false;
  }
  quicklinks_set_ = true;
  return true;
}

// Builds the lookup table from every manifest in the folder and publishes its image as a named
// mapping; a failure to create it arrives as std::system_error. The log entry is kept in
// lookup_entry_ and written by the caller, because during start the log's start entry has to come
// first.
bool agent_t::publish_lookup_table(std::string& error) {
  const auto folder = std::filesystem::u8path(options_.manifests_path);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "no folder of manifests at " + options_.manifests_path;
    return false;
  }
  const auto table = manifests::locations::build_lookup_table_from_folder(std::filesystem::absolute(folder, ec));
  try {
    lookup_table_ = std::make_unique<manifests::locations::published_lookup_table_t>(table.image);
  } catch (const std::system_error& e) {
    error = std::string("cannot publish QV_ZEM_LOOKUP_CACHE: ") + e.what();
    return false;
  }
  json manifests = json::array();
  for (const auto& m : table.manifests) {
    json one = {{"file", platform::wide_to_utf8(m.path.wstring())}, {"alien", m.alien}, {"keys", m.keys}};
    if (!m.problem.empty()) one["problem"] = m.problem;
    manifests.push_back(std::move(one));
  }
  lookup_entry_ = {{"event", "lookup_table"},
                   {"name", "QV_ZEM_LOOKUP_CACHE"},
                   {"folder", options_.manifests_path},
                   {"size", table.image.size()},
                   {"manifests", std::move(manifests)}};
  return true;
}

void agent_t::warn_outside_manifest_folders(const std::filesystem::path& folder) {
  // The component reads only manifests below its template roots and the installation
  // directory: a table naming files anywhere else is one it refuses.
  const manifests::locations::manifest_folders_t folders = manifests::locations::manifest_folders(
      manifests::locations::process_template_locations().roots(), agent_settings::read_installation_dir());
  // Checks a file named manifest.xml directly in the folder: if check_manifest_name accepts that
  // name, no warning is given.
  const std::u16string inside = platform::wide_to_utf16((folder / L"manifest.xml").wstring());
  if (manifests::locations::check_manifest_name(inside, folders) == manifests::locations::manifest_refusal_t::none) return;
  const std::string text = "the manifests folder " + platform::wide_to_utf8(folder.wstring()) +
                           " lies outside the folders the component reads manifests from (the template roots and"
                           " the installation directory): it will refuse them";
  std::fprintf(stderr, "dev-agent: warning: %s\n", text.c_str());
  warnings_.push_back({{"event", "warning"}, {"why", text}});
}

// True only when path is strictly below root, comparing each component without regard to case.
// With root C:\files, C:\files\a.xml is inside, C:\files itself is not, and neither is
// C:\filesX\a.xml; lexically_normal first resolves "..", so C:\files\..\x.xml becomes C:\x.xml and
// is outside.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& root) {
  const auto p = path.lexically_normal();
  const auto r = root.lexically_normal();
  if (!p.is_absolute() || !r.is_absolute() || p.root_name() != r.root_name()) return false;
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // the trailing separator of "C:\dir\"
    if (pi == p.end()) return false;
    // Windows names compare without regard to case.
    std::wstring a = pi->wstring(), b = ri->wstring();
    // The sizes are compared first, so only names of equal length reach the case-insensitive
    // compare.
    if (a.size() != b.size() || ::CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) != CSTR_EQUAL)
      return false;
  }
  // Once the root is used up, the path needs at least one more component that is not empty.
  return pi != p.end() && !pi->empty();
}

int agent_t::run() {
  MSG msg;
  // Runs until the WM_QUIT that the Agent window's WM_DESTROY posts.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  log_.write({{"event", "stop"}});
  return 0;
}

LRESULT agent_t::agent_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Closing releases the window; its WM_DESTROY below then posts the quit that ends run.
  if (message == WM_CLOSE) {
    agent_window_.reset();
    return 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  // Registered messages are numbered from 0xC000 to 0xFFFF; only those are logged, and every other
  // message goes to the default procedure. In the hung_windows fault the procedure never returns,
  // so any caller sending to this window blocks.
  if (message >= 0xC000 && message <= 0xFFFF) {
    // A window that copies the Agent's name and never answers what is sent to it.
    if (options_.fault == fault_t::hung_windows) ::Sleep(INFINITE);
    LRESULT result = 0;
    // The one message that gets an answer: 1 if options_.fingers is set, else 0.
    if (message == registered(L"WM_QV_AGENT_HASFINGERS")) result = options_.fingers ? 1 : 0;
    log_.write({{"event", "window_message"},
                {"window", "agent"},
                {"message", message_name(message)},
                {"wparam", static_cast<std::int64_t>(wparam)},
                {"lparam", static_cast<std::int64_t>(lparam)},
                {"result", static_cast<std::int64_t>(result)}});
    return result;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT agent_t::avatar_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= 0xC000 && message <= 0xFFFF) {
    // Handled like the Agent window, but every registered message is answered with 0.
    if (options_.fault == fault_t::hung_windows) ::Sleep(INFINITE);
    log_.write({{"event", "window_message"},
                {"window", "avatar"},
                {"message", message_name(message)},
                {"wparam", static_cast<std::int64_t>(wparam)},
                {"lparam", static_cast<std::int64_t>(lparam)}});
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

DWORD WINAPI agent_t::serve_thread(void* self) {
  static_cast<agent_t*>(self)->serve();
  return 0;
}

void agent_t::serve() {
  // stop_ comes first: when both events are signalled, the wait reports the lower index, so
  // stopping wins.
  const HANDLE waits[2] = {stop_.get(), data_ready_.get()};
  for (;;) {
    const DWORD r = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    // Any result other than data_ready, whether stop or a failed wait, ends the thread.
    if (r != WAIT_OBJECT_0 + 1) return;
    take_transfer(static_cast<std::uint8_t*>(buffer_view_.get()));
  }
}

// Handles one transfer. It logs the header, reads the payload, dispatches to the first matching
// transfer handler, writes a relay's result back into the buffer, then acknowledges and runs the
// queued after_ack_ actions.
void agent_t::take_transfer(std::uint8_t* buffer) {
  const auto taken = std::chrono::steady_clock::now();
  received_t r;
  const auto head = agent_channel::read_transfer_block({buffer, buffer_size});
  if (!head) {
    // Only the first 32 bytes are shown. The transfer is acknowledged anyway, so the sender's wait
    // still ends.
    log_.write({{"event", "refused"}, {"why", "unreadable transfer block"},
                {"hex", to_hex({buffer, 32})}});
    ::SetEvent(buffer_ready_.get());
    return;
  }
  r.head = *head;
  r.entry = {{"event", "transfer"},
             {"kind", r.head.kind},
             {"pid", r.head.sender_pid},
             {"target", handle_json(r.head.target)},
             {"message", message_name(r.head.message)}};
  // The payload mappings live only until the acknowledgement: read them first.
  read_payload(r);

  // The entry is written first because TerminateProcess ends the process at once with exit code 3,
  // before any acknowledgement.
  if (options_.fault == fault_t::exit_mid_transfer) {
    r.entry["fault"] = fault_text(options_.fault);
    log_.write(r.entry);
    ::TerminateProcess(::GetCurrentProcess(), 3);
  }

  bool handled = false;
  for (const auto& h : transfer_handlers) {
    if (h.kind != r.head.kind) continue;
    // The registered number is looked up for each transfer.
    if (h.message && registered(h.message) != r.head.message) continue;
    (this->*h.handle)(r);
    handled = true;
    break;
  }
  if (!handled) r.entry["handled"] = false;
  // The result goes into the shared buffer before the acknowledgement, so the sender finds it
  // there once its wait ends.
  if (r.head.kind == agent_channel::kind_relay) {
    platform::store_le32(buffer + agent_channel::relay_result_offset, r.head.result);
  }
  // Without an acknowledgement the after_ack_ actions stay queued; they run after the next
  // transfer that is acknowledged.
  if (options_.fault == fault_t::no_ack) {
    log_.write(r.entry);
    return;
  }
  // Delays are picked by the count of acknowledged transfers, and the last one repeats: with
  // delays {0, 500} the first waits 0 ms and every later one 500 ms.
  const std::size_t n = transfers_taken_++;
  if (!options_.ack_delays_ms.empty()) ::Sleep(options_.ack_delays_ms[std::min(n, options_.ack_delays_ms.size() - 1)]);
  // The browser's wait for the acknowledgement lasts at least this long: from the block taken to
  // this entry, which the acknowledgement follows at once.
  const std::chrono::duration<double, std::milli> held = std::chrono::steady_clock::now() - taken;
  // Rounded to three decimals of a millisecond: 12.3456789 becomes 12.346.
  r.entry["ack_ms"] = std::round(held.count() * 1000.0) / 1000.0;
  log_.write(r.entry);
  ::SetEvent(buffer_ready_.get());
  // The queue is moved out and explicitly cleared, because a moved-from vector is not guaranteed
  // empty; the next transfer then starts with an empty queue.
  auto pending = std::move(after_ack_);
  after_ack_.clear();
  for (auto& action : pending) action();
}

// Copies the payload of a text or block transfer into r.payload and describes it in r.entry; a
// relay has no payload, so only its wparam and lparam are logged.
void agent_t::read_payload(received_t& r) {
  std::u16string_view name;
  if (r.head.kind == agent_channel::kind_text) name = channel_names.text_payload;
  else if (r.head.kind == agent_channel::kind_block) name = channel_names.block_payload;
  else {
    r.entry["wparam"] = r.head.wparam;
    r.entry["lparam"] = r.head.lparam;
    return;
  }
  if (r.head.kind == agent_channel::kind_text) r.entry["name"] = r.head.name;
  else r.entry["code"] = r.head.code;

  // SECTION_QUERY is needed for section_size's query of the section size.
  unique_handle mapping(::OpenFileMappingW(FILE_MAP_READ | SECTION_QUERY, FALSE, wide(name)));
  if (!mapping) {
    r.entry["payload"] = "missing";
    return;
  }
  unique_view view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) {
    r.entry["payload"] = "unmapped";
    return;
  }
  MEMORY_BASIC_INFORMATION region{};
  ::VirtualQuery(view.get(), &region, sizeof region);
  // The smaller of the creator's size and the mapped region, so the read never goes past the
  // mapped pages. For example, a 100-byte section gives 100, and 4096 if the size cannot be
  // queried.
  const std::size_t size = std::min<std::size_t>(section_size(mapping.get(), view.get()), region.RegionSize);
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(view.get()), size);
  r.entry["payload_size"] = size;
  if (r.head.kind == agent_channel::kind_text) {
    // The text ends at the first NUL byte, or at the end of the mapping if there is none.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    r.payload.assign(bytes.begin(), end);
    r.entry["text"] = std::string(r.payload.begin(), r.payload.end());
    return;
  }
  // The first word is logged even when the length it gives turns out to be unusable.
  if (size >= 4) r.entry["first_word"] = platform::load_le32(bytes.data());
  const auto block = agent_channel::length_prefixed_bytes(bytes);
  if (!block) {
    r.entry["payload"] = "length word beyond the mapping";
    return;
  }
  r.payload.assign(block->begin(), block->end());
  r.entry["block"] = block_json(r.head.code, r.payload);
}

void agent_t::deliver_relayed(received_t& r) {
  // The 32-bit handle is sign-extended to the width of a pointer, as handle_json logs it.
  const HWND target = reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(r.head.target)));
  if (!::IsWindow(target)) {
    r.entry["delivered"] = false;
    r.head.result = 0;
    return;
  }
  // SendMessageW waits for the target window's answer; the result is kept as 32 bits for the
  // buffer.
  const LRESULT result = ::SendMessageW(target, r.head.message, r.head.wparam, r.head.lparam);
  r.head.result = static_cast<std::uint32_t>(result);
  r.entry["delivered"] = true;
  r.entry["result"] = r.head.result;
}

// Written before the acknowledgement, so that the file is there when the component's save
// returns.
void agent_t::on_manifest_file(received_t& r) {
  // Without a files root nothing is written and nothing is added to the entry.
  if (options_.files_root.empty()) return;
  const auto path = std::filesystem::u8path(r.head.name);
  if (!lies_inside(path, std::filesystem::u8path(options_.files_root))) {
    r.entry["written"] = false;
    r.entry["why"] = "outside " + options_.files_root;
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(r.payload.data()), static_cast<std::streamsize>(r.payload.size()));
  out.close();
  // Checked after close, so failures in both writing and closing count.
  r.entry["written"] = bool(out);
  if (!out) r.entry["why"] = "cannot write the file";
}

void agent_t::on_storage_block(received_t& r) {
  CInMemStorage st;
  // A block that does not parse is ignored here; block_json has already logged its parse_error.
  if (ffactions::read_block(r.payload, st) != serialization::StorageNamed::InMemStorageSpace::read_error::none)
    return;
  for (const auto& h : block_handlers) {
    if (static_cast<std::uint32_t>(h.code) == r.head.code) {
      (this->*h.handle)(st, r);
      return;
    }
  }
}

void agent_t::on_reply_window(const CInMemStorage& st, received_t&) {
  ffactions::reply_window_t request;
  ffactions::decode(st, request);
  // The latest announcement becomes the default window for notices; announced_ keeps each distinct
  // window, for announced_window.
  reply_window_ = reinterpret_cast<HWND>(request.reply_to_window);
  if (std::find(announced_.begin(), announced_.end(), reply_window_) == announced_.end())
    announced_.push_back(reply_window_);
  const std::size_t n = announcements_++;
  // Chosen like the acknowledgement delays: with versions {1, 2} the first announcement gets 1 and
  // every later one 2; with an empty list, options_.version is used.
  const std::int32_t version =
      options_.versions.empty() ? options_.version : options_.versions[std::min(n, options_.versions.size() - 1)];
  after_ack_.push_back([this, version] {
    CInMemStorage notice;
    ffactions::encode(ffactions::version_notice_t{version}, notice);
    send_notice(ffactions::notice_agent_version, notice, {{"version", version}});
  });
}

void agent_t::on_fillin_request(const CInMemStorage& st, received_t& r) {
  ffactions::agent_request_t request;
  ffactions::decode(st, request);
  const std::string manifest = platform::utf16_to_utf8(request.manifest_name);
  const profile_t* chosen = choose_profile(profiles_, manifest, request.profile_index);
  if (!chosen) {
    r.entry["answer"] = "no profile for the manifest at that index";
    after_ack_.push_back([this, id = request.request_id] { send_aborted(id, "no profile for the manifest"); });
    return;
  }
  // The profile is captured by value and its index computed now, because store_trained_manifest
  // may append to profiles_ before this runs, and that can move its elements. to is the request's
  // target window if it was announced and still exists; otherwise it is null and send_notice uses
  // reply_window_.
  after_ack_.push_back([this, request, profile = *chosen, index = chosen - profiles_.data(),
                        to = announced_window(request.target_window)] {
    ffactions::data_notice_t answer;
    answer.request_id = request.request_id + (options_.fault == fault_t::wrong_request_id ? 1 : 0);
    answer.data.operation = 3;  // prepare fill-in data
    // The position of the chosen profile among those of the manifest.
    answer.data.profile_index = request.profile_index < 0 ? 0 : request.profile_index;
    answer.data.form_index = request.current_form;
    answer.data.submit_profile = 1;
    answer.data.profile_name = platform::utf8_to_utf16(profile.name);
    add_profile_items(profile, answer.data.items);
    CInMemStorage notice;
    ffactions::encode(answer, notice);
    send_notice(ffactions::notice_send_data, notice,
                {{"requestID", answer.request_id},
                 {"profile", index},
                 {"profile_name", profile.name},
                 {"items", answer.data.items.size()}},
                to);
  });
}

// Stores a trained manifest under the next free trained-N.xml, republishes the lookup table, and
// ties a copy of the --train-profile profile to it. It returns that new profile, or null with the
// reason in entry; the pointer is valid only until profiles_ grows again.
const profile_t* agent_t::store_trained_manifest(const std::string& xml, json& entry) {
  if (options_.manifests_path.empty()) {
    entry["stored"] = false;
    entry["why"] = "no folder of manifests (--manifests)";
    return nullptr;
  }
  std::error_code ec;
  const auto folder = std::filesystem::absolute(std::filesystem::u8path(options_.manifests_path), ec);
  const auto path = trained_manifest_path(folder);
  const std::string full_name = platform::wide_to_utf8(path.wstring());
  // Only a manifest the component can read back is stored: a broken one would be listed under
  // no domain and could never be recognised.
  manifests::manifest parsed;
  // Parsing comes before writing, so a manifest that does not parse leaves no file behind.
  if (!manifests::loadM_properlyS(path, xml, parsed)) {
    entry["stored"] = false;
    entry["why"] = "the manifest does not parse";
    return nullptr;
  }
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(xml.data(), static_cast<std::streamsize>(xml.size()));
    out.close();
    if (!out) {
      entry["stored"] = false;
      entry["why"] = "cannot write " + full_name;
      return nullptr;
    }
  }
  entry["stored"] = true;
  entry["file"] = full_name;
  // The component opens the table afresh for every lookup: a new mapping under the same name
  // is seen at its next recognition. The old one must be gone first, or the name stays taken.
  lookup_table_.reset();
  // On success the entry records how many manifests the new table lists.
  std::string error;
  if (!publish_lookup_table(error)) entry["republished"] = error;
  else entry["republished"] = lookup_entry_["manifests"].size();

  if (options_.train_profile.empty()) {
    entry["profile"] = "none tied (no --train-profile)";
    return nullptr;
  }
  const auto source = std::find_if(profiles_.begin(), profiles_.end(),
                                   [&](const profile_t& p) { return p.name == options_.train_profile; });
  if (source == profiles_.end()) {
    entry["profile"] = "no profile named " + options_.train_profile;
    return nullptr;
  }
  std::string problem;
  auto copy = profile_for_trained_manifest(*source, parsed, full_name, problem);
  if (!copy) {
    entry["profile"] = problem;
    return nullptr;
  }
  json mapped = json::array();
  for (const auto& item : copy->items) mapped.push_back(item.dbname);
  entry["profile"] = copy->name;
  entry["profile_items"] = mapped;
  // The appended profile can later be chosen for fill-in requests like any other.
  profiles_.push_back(std::move(*copy));
  return &profiles_.back();
}

void agent_t::on_create_manifest(const CInMemStorage& st, received_t&) {
  ffactions::training_request_t request;
  ffactions::decode(st, request);
  json entry = {{"event", "trained"},
                {"requestID", request.request_id},
                {"domainmanifestnames", request.domain_manifest_names},
                {"manifest_length", request.new_manifest_xml.size()}};
  const profile_t* tied = store_trained_manifest(request.new_manifest_xml, entry);
  // This handler writes its own entry before the acknowledgement, separate from the transfer
  // entry.
  log_.write(entry);
  if (!tied) {
    after_ack_.push_back([this, id = request.request_id] { send_aborted(id, "no profile for the trained manifest"); });
    return;
  }
  // What a real Agent does once the user has tied credentials to the new manifest: the
  // component learns that its manifests changed, then gets the data for the page it trained.
  after_ack_.push_back([this, request, profile = *tied] {
    // The action and the notice are both posted to reply_window_, so they arrive in that order.
    post_action(kActionCacheUpdated, "cacheupdated");
    ffactions::data_notice_t answer;
    answer.request_id = request.request_id + (options_.fault == fault_t::wrong_request_id ? 1 : 0);
    answer.manifest_xml = platform::utf8_to_utf16(request.new_manifest_xml);
    answer.data.operation = 3;
    // -1 sends the data for the trained page itself rather than for a profile position.
    answer.data.profile_index = -1;
    answer.data.submit_profile = 1;
    answer.data.profile_name = platform::utf8_to_utf16(profile.name);
    add_profile_items(profile, answer.data.items);
    CInMemStorage notice;
    ffactions::encode(answer, notice);
    send_notice(ffactions::notice_send_data, notice,
                {{"requestID", answer.request_id}, {"profile_name", profile.name}, {"items", answer.data.items.size()}});
  });
}

void agent_t::on_profile_operation(const CInMemStorage& st, received_t&) {
  ffactions::agent_request_t request;
  ffactions::decode(st, request);
  log_.write({{"event", "profile_operation"},
              {"requestID", request.request_id},
              {"operation", request.operation},
              {"manifestfilename", platform::utf16_to_utf8(request.manifest_name)},
              {"profileindex", request.profile_index}});
  after_ack_.push_back([this, id = request.request_id] { send_aborted(id, "profile operations are only logged"); });
}

void agent_t::on_change_password(const CInMemStorage& st, received_t&) {
  ffactions::training_request_t request;
  ffactions::decode(st, request);
  json names = json::array();
  std::string_view rest = request.domain_manifest_names;
  while (!rest.empty()) {
    // Splits the names on newlines and skips empty pieces: "a\n\nb\n" gives ["a", "b"], and text
    // without a final newline ends at npos with its last piece kept.
    const std::size_t end = rest.find('\n');
    if (end != 0) names.push_back(std::string(rest.substr(0, end)));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  log_.write({{"event", "change_password"}, {"requestID", request.request_id}, {"domainmanifestnames", names}});
  after_ack_.push_back([this, id = request.request_id] { send_aborted(id, "password changes are only logged"); });
}

void agent_t::send_aborted(std::uint32_t request_id, const char* why) {
  // The wrong_request_id fault sends an ID one higher than the request's.
  const std::uint32_t id = request_id + (options_.fault == fault_t::wrong_request_id ? 1 : 0);
  CInMemStorage notice;
  ffactions::encode(ffactions::aborted_notice_t{id}, notice);
  send_notice(ffactions::notice_request_aborted, notice, {{"requestID", id}, {"why", why}});
}

void agent_t::post_action(std::int32_t action, const char* name) {
  json line = {{"event", "action_request"},
               {"action", action},
               {"name", name},
               {"window", reinterpret_cast<std::intptr_t>(reply_window_)}};
  if (!reply_window_) {
    line["refused"] = "no browser window has announced itself with block code 6";
    log_.write(line);
    return;
  }
  // The action number goes in lParam, with wParam 0.
  line["posted"] = ::PostMessageW(reply_window_, registered(L"WM_QV_ACTIONREQUEST_FRHOOK"), 0, action) != 0;
  log_.write(line);
}

// Returns only a window that was announced with block code 6 and still exists; any other value
// gives null.
HWND agent_t::announced_window(std::uintptr_t window) const {
  const auto it = std::find(announced_.begin(), announced_.end(), reinterpret_cast<HWND>(window));
  return it != announced_.end() && ::IsWindow(*it) ? *it : nullptr;
}

// Logs and refuses when there is no window to post to or the block does not fit. Otherwise it
// writes the serialised block after a 4-byte little-endian length word in BLOCK_TO_FF and posts
// the notice code to the window.
void agent_t::send_notice(std::int32_t notice, const CInMemStorage& st, json entry, HWND to) {
  if (!to) to = reply_window_;
  CInMemStorage::block_t block;
  const std::size_t length = st.serialize(block);
  auto* view = static_cast<std::uint8_t*>(agent_block_view_.get());
  json line = {{"event", "notice"}, {"notice", notice}, {"window", reinterpret_cast<std::intptr_t>(to)}};
  for (const auto& [key, value] : entry.items()) line[key] = value;
  line["length"] = length;
  if (!to) {
    line["refused"] = "no browser window has announced itself with block code 6";
    log_.write(line);
    return;
  }
  // The 4 bytes of the length word have to fit too, and an empty block is refused.
  if (length == 0 || length + 4 > agent_block_capacity) {
    line["refused"] = "block does not fit into BLOCK_TO_FF";
    log_.write(line);
    return;
  }
  // The block is copied first and its length word written last.
  std::memcpy(view + 4, block.bytes().data(), length);
  std::uint32_t word = static_cast<std::uint32_t>(length);
  if (options_.fault == fault_t::malformed_block) {
    // The malformed_block fault claims the whole capacity as the length, though only capacity
    // minus 4 bytes follow the word.
    word = static_cast<std::uint32_t>(agent_block_capacity);
    line["fault"] = fault_text(options_.fault);
  }
  platform::store_le32(view, word);
  // The posted message carries only the notice code, in wParam; the block itself is in
  // BLOCK_TO_FF.
  const BOOL posted = ::PostMessageW(to, registered(L"WM_QV_AGENT_REQUEST"), notice, 0);
  line["posted"] = posted != 0;
  log_.write(line);
}

}  // namespace dev_agent
