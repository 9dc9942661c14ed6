/*
 * Checks the text format that remembers a window's size, place and maximized flag, and how parsing
 * enforces the minimum size passed as the last two arguments.
 */
#include "host/window_memory.hpp"

#include <gtest/gtest.h>

namespace quib {
namespace {

TEST(WindowMemory, WhatIsWrittenReadsBackTheSame) {
  const WindowGeometry placed{.width = 1280, .height = 800, .x = -40, .y = 25, .maximized = true};
  const auto back = parse_window_memory(format_window_memory(placed), 340, 520);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 1280);
  EXPECT_EQ(back->height, 800);
  EXPECT_EQ(back->x, -40);
  EXPECT_EQ(back->y, 25);
  EXPECT_TRUE(back->maximized);

  const WindowGeometry unplaced{.width = 900, .height = 600, .x = {}, .y = {}, .maximized = false};
  const auto plain = parse_window_memory(format_window_memory(unplaced), 340, 520);
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->x.has_value());
  EXPECT_FALSE(plain->maximized);
}

// Width and height must both be present whole numbers in range, or parsing yields nothing; zero,
// 99999 and trailing letters are out.
TEST(WindowMemory, DamagedOrForeignFilesGiveTheDefaultWindow) {
  for (const char* text : {"", "width=900\n", "width=abc\nheight=600\n", "width=0\nheight=600\n",
                           "width=99999\nheight=600\n", "width=900x\nheight=600\n"}) {
    EXPECT_FALSE(parse_window_memory(text, 340, 520).has_value()) << text;
  }
}

// Comments, CRLF endings, spaces around keys and values and unknown keys are tolerated; sizes
// below the minimum are raised to it, a lone x drops the place, and "yes" does not set maximized.
TEST(WindowMemory, KeepsTheMinimumSizeAndDropsHalfAPlace) {
  const auto small = parse_window_memory(
      "# comment\r\n width = 100 \r\nheight=200\r\nx=10\nunknown=1\nmaximized=yes\n", 340, 520);
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->width, 340);
  EXPECT_EQ(small->height, 520);
  EXPECT_FALSE(small->x.has_value());
  EXPECT_FALSE(small->y.has_value());
  EXPECT_FALSE(small->maximized);
}

}  // namespace
}  // namespace quib
