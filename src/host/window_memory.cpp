/*
 * Reads and writes the main window's remembered geometry as line-based key=value text. Parsing
 * skips blank lines, '#' lines and lines without '='. A later line for the same key replaces an
 * earlier one. Each number is range-checked, and without a valid width and height nothing is
 * returned. Formatting writes the same keys, so its output parses back.
 */
#include "host/window_memory.hpp"

#include <algorithm>
#include <charconv>

namespace quib {

namespace {

// Trimming carriage returns lets files with CRLF line ends parse.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The whole text must be consumed: "12px", "" and "+5" are all refused, as is a value outside
// low..high.
std::optional<int> number(std::string_view text, int low, int high) {
  int value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

std::optional<WindowGeometry> parse_window_memory(std::string_view text, int min_width,
                                                  int min_height) {
  std::optional<int> width;
  std::optional<int> height;
  WindowGeometry geometry;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    const auto line = trim(text.substr(0, newline));
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    // A comment is recognised only at the start of a trimmed line.
    if (line.empty() || line.starts_with('#')) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const auto key = trim(line.substr(0, equals));
    const auto value = trim(line.substr(equals + 1));
    if (key == "width") {
      // A bad value sets the size back to absent, so a later damaged "width" line undoes an
      // earlier good one.
      width = number(value, 1, kMaxWindowSide);
    } else if (key == "height") {
      height = number(value, 1, kMaxWindowSide);
    } else if (key == "x") {
      geometry.x = number(value, -kMaxWindowSide, kMaxWindowSide);
    } else if (key == "y") {
      geometry.y = number(value, -kMaxWindowSide, kMaxWindowSide);
    } else if (key == "maximized") {
      // Only exactly "true" counts; "True" or "1" reads as not maximized.
      geometry.maximized = value == "true";
    }
  }
  if (!width || !height) return std::nullopt;
  // Example: width=200 with min_width 400 gives 400.
  geometry.width = std::max(*width, min_width);
  geometry.height = std::max(*height, min_height);
  // A place needs both coordinates.
  if (!geometry.x || !geometry.y) geometry.x = geometry.y = std::nullopt;
  return geometry;
}

std::string format_window_memory(const WindowGeometry& geometry) {
  std::string out = "# The main window as it was last left; delete this file to start afresh.\n";
  out += "width=" + std::to_string(geometry.width) + "\n";
  out += "height=" + std::to_string(geometry.height) + "\n";
  // Coordinates are written only as a pair, matching what parsing accepts.
  if (geometry.x && geometry.y) {
    out += "x=" + std::to_string(*geometry.x) + "\n";
    out += "y=" + std::to_string(*geometry.y) + "\n";
  }
  out += std::string("maximized=") + (geometry.maximized ? "true" : "false") + "\n";
  return out;
}

}  // namespace quib
