// The channel's waits and the setting that shortens them for tests: it can make a wait
// shorter, never longer, and text that is not two numbers changes nothing.
#include "agent/channel/channel_waits.h"

#include <gtest/gtest.h>

namespace {

using agent_channel::channel_waits_t;
using agent_channel::shortened_waits;

// The built-in waits are checked: the mutex wait must be at least one second, and the
// acknowledgement wait must be longer than the mutex wait but no more than thirty seconds.
TEST(ChannelWaits, AreBoundedAsTheBrowserNeeds) {
  EXPECT_LT(agent_channel::kChannelWaits.mutex_ms, 5000u) << "below the system's five seconds for a hung window";
  EXPECT_GE(agent_channel::kChannelWaits.mutex_ms, 1000u);
  EXPECT_LE(agent_channel::kChannelWaits.acknowledgement_ms, 30000u);
  EXPECT_GT(agent_channel::kChannelWaits.acknowledgement_ms, agent_channel::kChannelWaits.mutex_ms);
}

TEST(ChannelWaits, TheSettingOnlyShortensThem) {
  // These are the defaults that every case is measured against. A number above its default is cut
  // to that default, and a malformed text keeps both defaults.
  const channel_waits_t defaults{3000, 15000};
  const struct {
    const char* what;
    const char* text;
    channel_waits_t waits;
  } cases[] = {
      {.what = "both shorter", .text = "300,1000", .waits = {300, 1000}},
      {.what = "longer ones are cut to the defaults", .text = "60000,600000", .waits = {3000, 15000}},
      {.what = "one of each", .text = "100,20000", .waits = {100, 15000}},
      {.what = "zero is a wait that gives up at once", .text = "0,0", .waits = {0, 0}},
      {.what = "one number", .text = "300", .waits = defaults},
      {.what = "not numbers", .text = "a,b", .waits = defaults},
      {.what = "negative", .text = "-1,1000", .waits = defaults},
      {.what = "trailing text", .text = "300,1000ms", .waits = defaults},
      {.what = "empty", .text = "", .waits = defaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SCOPED_TRACE labels any failing comparison with the case's what text, so one loop reports
    // each case by name.
    EXPECT_EQ(shortened_waits(c.text, defaults), c.waits);
  }
}

}  // namespace
