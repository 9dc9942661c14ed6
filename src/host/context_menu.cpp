#include "host/context_menu.hpp"

namespace quib {

std::vector<std::size_t> kept_menu_entries(std::span<const MenuEntryKind> entries) {
  std::vector<std::size_t> kept;
  // A separator seen since the last kept entry; shown only if another kept
  // entry follows it, so the menu never starts, ends or doubles with one.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t separator = kNone;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    switch (entries[i]) {
      case MenuEntryKind::Separator:
        if (!kept.empty()) separator = i;
        break;
      case MenuEntryKind::Edit:
      case MenuEntryKind::Spelling:
        if (separator != kNone) kept.push_back(separator);
        separator = kNone;
        kept.push_back(i);
        break;
      case MenuEntryKind::Other:
        break;
    }
  }
  return kept;
}

}  // namespace quib
