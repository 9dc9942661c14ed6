#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace quib {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kNoteLabelPrefix = "note-";

// "main", or "note-" followed by one or more ASCII digits.
bool is_app_window_label(std::string_view label);

// Only labels beginning with "note-" count against the note-window limit.
bool counts_as_note_window(std::string_view label);

// Exactly 36 characters of 0-9, a-f, A-F and '-' (a UUID, hyphens anywhere).
bool is_valid_window_token(std::string_view token);

std::string note_window_label(std::uint64_t number);

// Process-wide source of note-window numbers: starts at 1, never reuses a value.
class NoteWindowCounter {
 public:
  std::uint64_t take() { return next_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> next_{1};
};

}  // namespace quib
