// The whole program on the real terminal, on a pseudo-terminal of the test's own: a scripted
// session sends at most 5 % more than the visual minimum of the frames it shows.
#include "bench/session.h"

#include <gtest/gtest.h>

namespace veltrane::bench {
namespace {

TEST(SessionTrafficTest, StaysWithinFivePerCentOfTheVisualMinimum) {
  const SessionTraffic traffic = measureSessionTraffic();
  EXPECT_EQ(traffic.status, 0) << "the session ends at the farewell";
  EXPECT_EQ(traffic.keysLeft, 0u);
  EXPECT_EQ(traffic.frames, kSessionKeys.size()) << "one frame at each key";
  EXPECT_LE(traffic.ratio(), 1.05)
      << traffic.programBytes << " bytes sent, visual minimum " << traffic.boundBytes;
}

TEST(SessionTrafficTest, AScriptThatEndsEarlyEndsTheSession) {
  const SessionTraffic traffic = measureSessionTraffic("1\r");
  EXPECT_EQ(traffic.status, -1);
  EXPECT_EQ(traffic.frames, 3u);  // the menu, both introduction pages; the third key never came
}

}  // namespace
}  // namespace veltrane::bench
