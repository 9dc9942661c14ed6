#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quib {

// Where and how large the main window was when last seen, kept between runs
// in the user's configuration folder (the only file the host writes).
struct WindowGeometry {
  int width = 0;
  int height = 0;
  // Absent when the window system does not tell (or lets nobody place windows).
  std::optional<int> x;
  std::optional<int> y;
  bool maximized = false;
};

inline constexpr std::string_view kWindowMemoryFile = "window.conf";
// Larger than any screen; a file claiming more was not written by us.
inline constexpr int kMaxWindowSide = 32768;

// Reads the file's text. Unknown keys are ignored; a missing or out-of-range
// size gives nothing, so a damaged file means the default window, never an
// unusable one. Sizes below the minimum are raised to it.
std::optional<WindowGeometry> parse_window_memory(std::string_view text, int min_width,
                                                  int min_height);

std::string format_window_memory(const WindowGeometry& geometry);

}  // namespace quib
