/*
 * Checks two separate rules: whether an ended page is reloaded or the user is asked, judged by the
 * time since the previous end, and which renderer names count as software drawing. Times are
 * passed in as made-up points, so no test waits.
 */
#include "webshell/page_recovery.h"

#include <gtest/gtest.h>

namespace zuvo::webshell {
namespace {

using namespace std::chrono_literals;
using Step = PageRecoveryStep;

TEST(PageRecovery, ReloadsOnceThenAsksWhenTheSecondEndComesWithinAMinute) {
  PageRecovery recovery;
  const auto t0 = PageRecovery::Clock::time_point{} + 1h;
  EXPECT_EQ(recovery.on_terminated(t0), Step::reload);
  // The next end, at 80 s, is 21 s after this one; measured from the first it would be over a
  // minute.
  EXPECT_EQ(recovery.on_terminated(t0 + 59s), Step::ask);
  // Still crashing after the user's own reload: ask again rather than loop.
  EXPECT_EQ(recovery.on_terminated(t0 + 80s), Step::ask);
}

TEST(PageRecovery, EndsAMinuteOrMoreApartEachReload) {
  PageRecovery recovery;
  const auto t0 = PageRecovery::Clock::time_point{} + 1h;
  EXPECT_EQ(recovery.on_terminated(t0), Step::reload);
  // Exactly 60 s already counts as apart.
  EXPECT_EQ(recovery.on_terminated(t0 + 60s), Step::reload);
  EXPECT_EQ(recovery.on_terminated(t0 + 10min), Step::reload);
}

TEST(SoftwareRenderer, KnowsMesaSoftwareDriversAndNotGpus) {
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 19.1.7, 256 bits)", true},
      {"Mesa OffScreen / softpipe", true},
      {"Software Rasterizer", true},
      {"Google SwiftShader", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"", false},
  };
  // The Radeon row mentions LLVM yet expects false, so that word alone must not decide.
  for (const auto& c : cases) EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
}

}  // namespace
}  // namespace zuvo::webshell
