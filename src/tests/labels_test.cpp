/*
 * Checks the window label, note counting and token rules and the note counter. A valid label is
 * exactly "main" or "note-" followed by one or more ASCII digits; counting uses only the
 * case-sensitive "note-" prefix, so even a bare "note-" counts. Tokens are any 36 characters drawn
 * from hex digits of either case and hyphens, with no placement rule.
 */
#include "host/labels.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Labels, ApplicationWindowLabels) {
  // The full-width digit case shows only ASCII digits pass; leading zeros are allowed.
  const std::pair<std::string, bool> cases[] = {
      {"main", true},     {"note-1", true},   {"note-42", true},  {"note-007", true},
      {"note-", false},   {"note-1a", false}, {"note-a", false},  {"note--1", false},
      {"note-1 ", false}, {"note- 1", false}, {"note-１", false}, {"Main", false},
      {"MAIN", false},    {"main ", false},   {"", false},        {"note1", false},
      {"Note-1", false},  {"notes-1", false}, {"main-1", false},  {"note-+1", false},
  };
  for (const auto& [label, valid] : cases) {
    EXPECT_EQ(quib::is_app_window_label(label), valid) << label;
  }
}

TEST(Labels, OnlyNotePrefixCountsTowardsTheLimit) {
  EXPECT_TRUE(quib::counts_as_note_window("note-3"));
  EXPECT_TRUE(quib::counts_as_note_window("note-"));
  EXPECT_FALSE(quib::counts_as_note_window("main"));
  EXPECT_FALSE(quib::counts_as_note_window("Note-3"));
}

TEST(Labels, WindowTokens) {
  const std::pair<std::string, bool> cases[] = {
      {"6f1c2a0e-1b2c-4d3e-8f40-123456789abc", true},
      {"6F1C2A0E-1B2C-4D3E-8F40-123456789ABC", true},
      {std::string(36, '-'), true},
      {"6f1c2a0e1b2c4d3e8f40123456789abc----", true},
      {"6f1c2a0e-1b2c-4d3e-8f40-123456789ab", false},    // 35
      {"6f1c2a0e-1b2c-4d3e-8f40-123456789abcd", false},  // 37
      {"6f1c2a0e-1b2c-4d3e-8f40-123456789abg", false},
      {"6f1c2a0e_1b2c-4d3e-8f40-123456789abc", false},
      {"6f1c2a0e-1b2c-4d3e-8f40-123456789ab ", false},
      {"", false},
      {"{6f1c2a0-1b2c-4d3e-8f40-123456789ab}", false},
  };
  for (const auto& [token, valid] : cases) {
    EXPECT_EQ(quib::is_valid_window_token(token), valid) << token;
  }
}

// Two takes first give 1 and 2; then 8000 concurrent takes must all differ and exactly fill 3 to
// 8002, so each number is handed out once with no gaps.
TEST(NoteWindowCounter, StartsAtOneAndNeverRepeatsAcrossThreads) {
  quib::NoteWindowCounter counter;
  EXPECT_EQ(quib::note_window_label(counter.take()), "note-1");
  EXPECT_EQ(quib::note_window_label(counter.take()), "note-2");

  constexpr int kThreads = 8;
  constexpr int kPerThread = 1000;
  std::vector<std::vector<std::uint64_t>> taken(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&counter, &mine = taken[t]] {
        for (int i = 0; i < kPerThread; ++i) mine.push_back(counter.take());
      });
    }
  }
  std::set<std::uint64_t> all;
  for (const auto& mine : taken) all.insert(mine.begin(), mine.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(*all.begin(), 3U);
  EXPECT_EQ(*all.rbegin(), static_cast<std::uint64_t>(2 + kThreads * kPerThread));
}

}  // namespace
