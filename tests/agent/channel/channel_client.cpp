// A browser process stand-in for the concurrency test: sends COUNT storage blocks of its own
// pattern to the Agent window through the channel and exits 0 when every send was made.
//
//   channel-client CLIENT COUNT
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "agent/channel/channel_win32.h"
#include "agent/channel/block_pattern.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: channel-client CLIENT COUNT\n", stderr);
    return 2;
  }
  const int client = std::atoi(argv[1]);
  const int count = std::atoi(argv[2]);
  auto channel = agent_channel::make_win32_channel();
  const auto agent = channel->find_agent_window();
  if (!agent) return 3;
  const UINT message = ::RegisterWindowMessageW(L"WM_QV_AGENT_FFMEMBLOCK");
  int failed = 0;
  for (int seq = 0; seq < count; ++seq) {
    const auto block = qvtest::pattern_block(client, seq);
    if (!channel->send_block(block, agent, message, qvtest::pattern_code(client))) ++failed;
  }
  std::printf("client %d: %d sent, %d failed\n", client, count - failed, failed);
  return failed ? 1 : 0;
}
