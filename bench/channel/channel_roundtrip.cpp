// The channel's handshake round trip (kind 3, a 200-byte storage block) beside a bare event
// ping-pong between the same two processes, in the same run. Google Benchmark is not built for
// MinGW, so this program times both itself and prints the two figures and their ratio.
//
//   channel-roundtrip [ROUNDS [PER_ROUND]]      (needs a display: the peer's Agent window)
//
// The peer is this program started again with --peer: it plays the Agent's side of the
// channel the way the development Agent does (window, buffer, events, a serving thread that
// reads the payload mapping before acknowledging) and answers the ping-pong on a thread of its
// own.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "agent/channel/channel_names.h"
#include "agent/channel/channel_win32.h"
#include "agent/channel/transfer_block.h"
#include "platform/win32_raii.h"

namespace {

using platform::win32::unique_handle;
using platform::win32::unique_view;
using agent_channel::win32::wide_name;

// The measuring side creates these events and the peer only opens them, so they must exist before
// the peer starts. Quit is manual-reset, so one SetEvent releases both peer threads and the peer's
// message loop.
constexpr wchar_t kPing[] = L"QVBENCH_PING";
constexpr wchar_t kPong[] = L"QVBENCH_PONG";
constexpr wchar_t kQuit[] = L"QVBENCH_QUIT";

// --- The peer ----------------------------------------------------------------------------------

struct peer_t {
  // Both serving threads read this struct through a pointer. run_peer keeps it on its stack and
  // waits up to five seconds for each thread before it goes out of scope.
  unique_handle buffer, data_ready, ack, ping, pong, quit;
  unique_view view;
};

// Quit comes first in the wait array, so when both events are signalled WaitForMultipleObjects
// reports quit and the loop ends. It also ends on any failed wait. The acknowledgement is set
// after every ready, whatever the header held, so the sender's handshake completes even on a block
// it could not read.
DWORD WINAPI serve_channel(void* param) {
  auto* p = static_cast<peer_t*>(param);
  const HANDLE waits[2] = {p->quit.get(), p->data_ready.get()};
  std::vector<std::uint8_t> copy;
  while (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    // 4096 is the size the buffer mapping is created with in run_peer.
    const auto head = agent_channel::read_transfer_block({static_cast<std::uint8_t*>(p->view.get()), 4096});
    if (head && head->kind == agent_channel::kind_block) {
      unique_handle payload(::OpenFileMappingW(FILE_MAP_READ, FALSE, wide_name(agent_channel::channel_names.block_payload)));
      // A size of zero maps the whole payload mapping. Its length is then taken from the view, and
      // the length-prefixed bytes are copied out, so the acknowledgement follows a real read.
      unique_view bytes(payload ? ::MapViewOfFile(payload.get(), FILE_MAP_READ, 0, 0, 0) : nullptr);
      if (bytes) {
        const auto size = agent_channel::win32::mapped_view_size(bytes.get());
        if (auto block = agent_channel::length_prefixed_bytes({static_cast<const std::uint8_t*>(bytes.get()), size}))
          copy.assign(block->begin(), block->end());
      }
    }
    ::SetEvent(p->ack.get());
  }
  return 0;
}

// The events are auto-reset, so each ping releases one wait and is answered by exactly one pong.
DWORD WINAPI serve_ping(void* param) {
  auto* p = static_cast<peer_t*>(param);
  const HANDLE waits[2] = {p->quit.get(), p->ping.get()};
  while (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) ::SetEvent(p->pong.get());
  return 0;
}

// Returns 3 on any failed setup step. The window is what the measuring side polls for. A ping sent
// before serve_ping starts is not lost, because the auto-reset event stays signalled until a
// thread waits on it.
int run_peer() {
  const auto& names = agent_channel::channel_names;
  peer_t p;
  p.buffer.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, wide_name(names.buffer)));
  // ERROR_ALREADY_EXISTS means an object of that name was already there. The peer exits rather
  // than share it.
  if (!p.buffer || ::GetLastError() == ERROR_ALREADY_EXISTS) return 3;
  p.view.reset(::MapViewOfFile(p.buffer.get(), FILE_MAP_WRITE, 0, 0, 0));
  // Both channel events are auto-reset, so each SetEvent releases exactly one wait.
  p.data_ready.reset(::CreateEventW(nullptr, FALSE, FALSE, wide_name(names.ready_event)));
  p.ack.reset(::CreateEventW(nullptr, FALSE, FALSE, wide_name(names.ack_event)));
  // SYNCHRONIZE suffices for events this side only waits on, and EVENT_MODIFY_STATE for events it
  // only sets.
  p.ping.reset(::OpenEventW(SYNCHRONIZE, FALSE, kPing));
  p.pong.reset(::OpenEventW(EVENT_MODIFY_STATE, FALSE, kPong));
  p.quit.reset(::OpenEventW(SYNCHRONIZE, FALSE, kQuit));
  if (!p.view || !p.data_ready || !p.ack || !p.ping || !p.pong || !p.quit) return 3;
  WNDCLASSW wc{};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  // The class name is also the window title at creation, matching FindWindowExW on the measuring
  // side, which searches by both.
  wc.lpszClassName = wide_name(agent_channel::agent_window_name);
  ::RegisterClassW(&wc);
  platform::win32::unique_window window(::CreateWindowExW(0, wc.lpszClassName, wc.lpszClassName, WS_OVERLAPPED, 0, 0,
                                                          0, 0, nullptr, nullptr, wc.hInstance, nullptr));
  if (!window) return 3;
  unique_handle channel_thread(::CreateThread(nullptr, 0, serve_channel, &p, 0, nullptr));
  unique_handle ping_thread(::CreateThread(nullptr, 0, serve_ping, &p, 0, nullptr));
  // Handle the window's messages until told to quit.
  for (;;) {
    const HANDLE quit = p.quit.get();
    // Returns WAIT_OBJECT_0 for quit and WAIT_OBJECT_0 + 1 for new input. The PeekMessage loop
    // drains every queued message, since this wait wakes only for input that arrived since the
    // queue was last checked.
    const DWORD r = ::MsgWaitForMultipleObjects(1, &quit, FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }
  ::WaitForSingleObject(channel_thread.get(), 5000);
  ::WaitForSingleObject(ping_thread.get(), 5000);
  return 0;
}

// --- The measuring side ---------------------------------------------------------------------------

using clock_type = std::chrono::steady_clock;

// Sorts a copy and takes the upper middle for even counts: four values give the one at index 2.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Creates the bench events, then starts this executable again with --peer. It waits for the peer's
// window and warms up both paths. It then alternates the timed rounds and times the transfer's
// parts alone while the peer still holds its named objects. Last, it sets quit, waits up to ten
// seconds for the peer, and prints medians.
int run_measure(int rounds, int per_round) {
  unique_handle ping(::CreateEventW(nullptr, FALSE, FALSE, kPing));
  unique_handle pong(::CreateEventW(nullptr, FALSE, FALSE, kPong));
  unique_handle quit(::CreateEventW(nullptr, TRUE, FALSE, kQuit));
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The path is quoted for paths with spaces. CreateProcessW needs a writable command line, hence
  // command.data().
  std::wstring command = L"\"" + std::wstring(self) + L"\" --peer";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "cannot start the peer\n");
    return 1;
  }
  unique_handle peer(pi.hProcess), peer_thread(pi.hThread);
  auto channel = agent_channel::make_win32_channel();
  HWND agent = nullptr;
  // Polls up to 2000 times, 10 ms apart: about 20 seconds for the peer to create its window.
  for (int i = 0; i < 2000 && !agent; ++i) {
    agent = ::FindWindowExW(nullptr, nullptr, wide_name(agent_channel::agent_window_name),
                            wide_name(agent_channel::agent_window_name));
    if (!agent) ::Sleep(10);
  }
  if (!agent) {
    std::fprintf(stderr, "the peer's Agent window did not appear\n");
    return 1;
  }
  const auto target = reinterpret_cast<agent_channel::window_handle_t>(agent);
  // The same string registered in both processes yields the same message number.
  const UINT message = ::RegisterWindowMessageW(L"WM_QV_AGENT_FFMEMBLOCK");
  std::vector<std::uint8_t> block(200);
  // The block holds the bytes 0 to 199 in order.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);

  auto ping_pong = [&](int n) {
    const auto start = clock_type::now();
    for (int i = 0; i < n; ++i) {
      ::SetEvent(ping.get());
      ::WaitForSingleObject(pong.get(), INFINITE);
    }
    // Mean microseconds per round trip: 500 trips in 10,000 us give 20 us.
    return std::chrono::duration<double, std::micro>(clock_type::now() - start).count() / n;
  };
  auto handshake = [&](int n) {
    const auto start = clock_type::now();
    // Each call is a full handshake, which returns after the peer's serve_channel has read the
    // payload and acknowledged.
    for (int i = 0; i < n; ++i) channel->send_block(block, target, message, 5);
    return std::chrono::duration<double, std::micro>(clock_type::now() - start).count() / n;
  };
  // Untimed warm-ups of a quarter round: 125 iterations at the default 500. per_round is at least
  // 4, so each warm-up runs at least once.
  ping_pong(per_round / 4);
  handshake(per_round / 4);
  // Alternating rounds, so that both see the same state of the machine.
  std::vector<double> bare, transfer;
  for (int r = 0; r < rounds; ++r) {
    bare.push_back(ping_pong(per_round));
    transfer.push_back(handshake(per_round));
  }
  // What the transfer's parts cost on their own, in this process.
  auto each = [&](int n, auto&& step) {
    const auto start = clock_type::now();
    for (int i = 0; i < n; ++i) step();
    return std::chrono::duration<double, std::micro>(clock_type::now() - start).count() / n;
  };
  // At least 10 steps per part: the default 500 gives 100.
  const int n = std::max(10, per_round / 5);
  const double mutex_cost = each(n, [] { (void)agent_channel::win32::obtain_channel_mutex(); });
  const double payload_cost =
      each(n, [] { (void)agent_channel::win32::create_payload_mapping(agent_channel::channel_names.block_payload, 204); });
  const double window_cost = each(n, [] {
    HWND w = ::FindWindowExW(nullptr, nullptr, wide_name(agent_channel::agent_window_name),
                             wide_name(agent_channel::agent_window_name));
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    unique_handle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  });
  // Opening the buffer and events needs the peer's named objects, which is why these steps run
  // before quit is set.
  const double open_cost = each(n, [] {
    const auto& names = agent_channel::channel_names;
    unique_handle buffer(::OpenFileMappingW(FILE_MAP_WRITE, FALSE, wide_name(names.buffer)));
    unique_view view(::MapViewOfFile(buffer.get(), FILE_MAP_WRITE, 0, 0, 0));
    unique_handle ack(::OpenEventW(SYNCHRONIZE, FALSE, wide_name(names.ack_event)));
    unique_handle ready(::OpenEventW(EVENT_MODIFY_STATE, FALSE, wide_name(names.ready_event)));
  });

  ::SetEvent(quit.get());
  ::WaitForSingleObject(peer.get(), 10000);

  // The ratio is the transfer's median over the bare median: 60 us against 20 us prints 3.00.
  const double b = median(bare), t = median(transfer);
  std::printf("bare event ping-pong:           %8.1f us per round trip (median of %d rounds of %d)\n", b, rounds,
              per_round);
  std::printf("handshake, kind 3, 200 bytes:   %8.1f us per transfer\n", t);
  std::printf("ratio:                          %8.2f\n", t / b);
  std::printf("of which, on their own:\n");
  std::printf("  mutex with its security and label:       %8.1f us\n", mutex_cost);
  std::printf("  payload mapping with security and label: %8.1f us\n", payload_cost);
  std::printf("  Agent window and process handle:         %8.1f us\n", window_cost);
  std::printf("  buffer, view and the two events opened:  %8.1f us\n", open_cost);
  return 0;
}

}  // namespace

// The first argument is either --peer or the round count. atoi gives 0 for non-numeric text, which
// is clamped to 1 round or 4 per round.
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--peer") return run_peer();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int per_round = argc > 2 ? std::max(4, std::atoi(argv[2])) : 500;
  return run_measure(rounds, per_round);
}
