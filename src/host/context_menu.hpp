#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace quib {

// What an entry of the engine's own context menu does, as far as the host
// cares. The page is an application, not a web page: it never offers
// navigation (Back, Forward, Stop, Reload would throw the user out of an
// unlocked library), link, image, media or inspector entries.
enum class MenuEntryKind {
  Separator,
  Edit,      // copy, cut, paste, delete, select all, input methods, emoji
  Spelling,  // guesses and ignore/learn entries on a misspelt word in a field
  Other,     // everything else: navigation, links, images, media, inspector
};

// Indexes of the entries the menu keeps, in order: edit and spelling entries,
// and separators only where they part two kept groups.
std::vector<std::size_t> kept_menu_entries(std::span<const MenuEntryKind> entries);

}  // namespace quib
