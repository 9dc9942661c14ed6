#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quib {

// The address parameter that tells a reloaded page why it was reloaded; the
// interface reads it at start, says so on its first screen and removes it.
inline constexpr std::string_view kRecoveredParam = "kavra-recovered";

// What the host says when a window's page has stopped more than once in a row.
inline constexpr std::string_view kPageStoppedAgainTitle = "This window stopped working again";
inline constexpr std::string_view kPageStoppedAgainText =
    "It stopped again soon after it was reloaded. Changes made in the last moments before it "
    "stopped may not have been saved. Try again, or close the window and start the app again "
    "later.";
inline constexpr std::string_view kTryAgainLabel = "_Try Again";
inline constexpr std::string_view kCloseWindowLabel = "_Close Window";

enum class RecoveryStep {
  Nothing,  // the host ended the page itself
  Reload,   // reload at once, with the recovery mark
  Ask,      // it stopped again soon after a reload: let the user decide
};

// Decides what follows the end of a window's page process. One reload is
// automatic; a page that stops again within the interval is not reloaded in a
// loop, and the user is asked instead.
class PageRecovery {
 public:
  static constexpr std::int64_t kIntervalUs = 30'000'000;

  RecoveryStep stopped(bool ended_by_host, std::int64_t now_us);
  // The user chose to try again: a failure soon after counts as a repeat.
  void retried(std::int64_t now_us) { last_reload_us_ = now_us; }

 private:
  std::int64_t last_reload_us_ = -1;
};

// `url` with the recovery mark in its query (once), before any fragment.
std::string with_recovery_mark(std::string_view url);

}  // namespace quib
