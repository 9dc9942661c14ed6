/*
 * Checks window labels and window tokens, and forms note-window labels from counter numbers.
 */
#include "host/labels.hpp"

#include <algorithm>

namespace quib {

namespace {
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_token_char(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}
}  // namespace

bool is_app_window_label(std::string_view label) {
  if (label == kMainWindowLabel) return true;
  if (!label.starts_with(kNoteLabelPrefix)) return false;
  // "note-12" passes. "note-" and "note-1a" fail.
  const auto number = label.substr(kNoteLabelPrefix.size());
  return !number.empty() && std::ranges::all_of(number, is_ascii_digit);
}

// Any suffix counts here, unlike in is_app_window_label.
bool counts_as_note_window(std::string_view label) { return label.starts_with(kNoteLabelPrefix); }

bool is_valid_window_token(std::string_view token) {
  // The positions of the hyphens are not checked.
  return token.size() == 36 && std::ranges::all_of(token, is_token_char);
}

// For example, 3 gives "note-3".
std::string note_window_label(std::uint64_t number) {
  return std::string(kNoteLabelPrefix) + std::to_string(number);
}

}  // namespace quib
