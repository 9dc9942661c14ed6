/*
 * Checks the filter that keeps only edit and spelling entries of a native context menu and returns
 * the indices of the kept entries. Separators survive only between two kept groups, at most one in
 * a row, never leading or trailing.
 */
#include "host/context_menu.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using quib::MenuEntryKind;
constexpr auto S = MenuEntryKind::Separator;
constexpr auto E = MenuEntryKind::Edit;
constexpr auto P = MenuEntryKind::Spelling;
constexpr auto O = MenuEntryKind::Other;

TEST(ContextMenu, KeepsEditAndSpellingEntriesWithSeparatorsOnlyBetweenKeptGroups) {
  struct Case {
    const char* what;
    std::vector<MenuEntryKind> entries;
    std::vector<std::size_t> kept;
  };
  // In the collapse case the separators at 1 and 3 border a dropped entry; only index 3 stays,
  // joining the edit entries at 0 and 4.
  const Case cases[] = {
      {"page background: Back, Forward, Stop, Reload", {O, O, O, O}, {}},
      {"selected text: Copy, then the inspector", {E, S, O}, {0}},
      {"link with selection: link entries, Copy", {O, O, S, E}, {3}},
      {"field: Cut Copy Paste Delete | Select all | Input methods",
       {E, E, E, E, S, E, S, E},
       {0, 1, 2, 3, 4, 5, 6, 7}},
      {"misspelt word: guesses | ignore, learn | Cut Copy Paste",
       {P, P, S, P, P, S, E, E, E},
       {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"doubled separators around dropped entries collapse to one", {E, S, O, S, E}, {0, 3, 4}},
      {"leading and trailing separators go", {S, E, S}, {1}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quib::kept_menu_entries(c.entries), c.kept) << c.what;
  }
}

}  // namespace
