#include "host/page_recovery.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using quib::PageRecovery;
using quib::RecoveryStep;

constexpr std::int64_t kSecond = 1'000'000;

TEST(PageRecovery, ReloadsOnceThenAsksWhileTheFailuresAreClose) {
  PageRecovery recovery;
  EXPECT_EQ(recovery.stopped(false, 100 * kSecond), RecoveryStep::Reload);
  EXPECT_EQ(recovery.stopped(false, 129 * kSecond), RecoveryStep::Ask);
  // Asking does not restart the clock: still within 30 s of the reload.
  EXPECT_EQ(recovery.stopped(false, 129 * kSecond + 1), RecoveryStep::Ask);
  // After "Try Again" the next close failure asks again instead of looping.
  recovery.retried(140 * kSecond);
  EXPECT_EQ(recovery.stopped(false, 150 * kSecond), RecoveryStep::Ask);
  // A failure long after the last reload is a new, single one.
  EXPECT_EQ(recovery.stopped(false, 170 * kSecond), RecoveryStep::Reload);
}

TEST(PageRecovery, FirstFailureAtClockZeroStillReloads) {
  PageRecovery recovery;
  EXPECT_EQ(recovery.stopped(false, 0), RecoveryStep::Reload);
  EXPECT_EQ(recovery.stopped(false, 1), RecoveryStep::Ask);
}

TEST(PageRecovery, AnEndTheHostAskedForIsLeftAlone) {
  PageRecovery recovery;
  EXPECT_EQ(recovery.stopped(true, 5 * kSecond), RecoveryStep::Nothing);
  // and does not count as a reload
  EXPECT_EQ(recovery.stopped(false, 6 * kSecond), RecoveryStep::Reload);
}

TEST(PageRecovery, MarksTheAddressOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"kavra://localhost/index.html", "kavra://localhost/index.html?kavra-recovered=1"},
      {"kavra://localhost/", "kavra://localhost/?kavra-recovered=1"},
      {"kavra://localhost/index.html?kavra-window=abc",
       "kavra://localhost/index.html?kavra-window=abc&kavra-recovered=1"},
      {"kavra://localhost/index.html?", "kavra://localhost/index.html?kavra-recovered=1"},
      {"kavra://localhost/index.html?a=1&", "kavra://localhost/index.html?a=1&kavra-recovered=1"},
      {"kavra://localhost/index.html#top", "kavra://localhost/index.html?kavra-recovered=1#top"},
      {"kavra://localhost/index.html?a=1#x?y",
       "kavra://localhost/index.html?a=1&kavra-recovered=1#x?y"},
      {"kavra://localhost/index.html?kavra-recovered=1",
       "kavra://localhost/index.html?kavra-recovered=1"},
      {"kavra://localhost/index.html?a=1&kavra-recovered",
       "kavra://localhost/index.html?a=1&kavra-recovered"},
      // A longer name that starts the same is another parameter.
      {"kavra://localhost/?kavra-recovered-not=1",
       "kavra://localhost/?kavra-recovered-not=1&kavra-recovered=1"},
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(quib::with_recovery_mark(url), expected) << url;
  }
}

}  // namespace
