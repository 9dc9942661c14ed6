/*
 * Translates window action names from the bridge into WindowAction values and back, maps resize
 * actions to window edges, and decodes command arguments into strings. The error text names the
 * command and the argument. One table, kActions, serves both directions and supplies the list of
 * accepted names for unknown-action errors.
 */
#include "host/window_action.hpp"

#include <array>
#include <utility>

namespace quib {

namespace {

// A new action needs an entry here, and the size must change with it; without one, to_string gives
// "unknown" and decoding refuses the name.
constexpr std::array<std::pair<WindowAction, std::string_view>, 13> kActions = {{
    {WindowAction::State, "state"},
    {WindowAction::Minimize, "minimize"},
    {WindowAction::ToggleMaximize, "toggle-maximize"},
    {WindowAction::Close, "close"},
    {WindowAction::Drag, "drag"},
    {WindowAction::ResizeNorth, "resize-north"},
    {WindowAction::ResizeSouth, "resize-south"},
    {WindowAction::ResizeEast, "resize-east"},
    {WindowAction::ResizeWest, "resize-west"},
    {WindowAction::ResizeNorthEast, "resize-north-east"},
    {WindowAction::ResizeNorthWest, "resize-north-west"},
    {WindowAction::ResizeSouthEast, "resize-south-east"},
    {WindowAction::ResizeSouthWest, "resize-south-west"},
}};

// Names joined in table order with ", ", used only in the unknown-action message.
std::string accepted_actions() {
  std::string out;
  for (const auto& [action, name] : kActions) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

}  // namespace

std::string_view to_string(WindowAction action) {
  for (const auto& [candidate, name] : kActions) {
    if (candidate == action) return name;
  }
  // Reached only for a value that has no entry in kActions.
  return "unknown";
}

// State, Minimize, ToggleMaximize, Close and Drag give nullopt; begin_pointer_operation uses that
// to choose a move drag over a resize drag.
std::optional<ResizeEdge> resize_edge(WindowAction action) {
  switch (action) {
    case WindowAction::ResizeNorth:
      return ResizeEdge::North;
    case WindowAction::ResizeSouth:
      return ResizeEdge::South;
    case WindowAction::ResizeEast:
      return ResizeEdge::East;
    case WindowAction::ResizeWest:
      return ResizeEdge::West;
    case WindowAction::ResizeNorthEast:
      return ResizeEdge::NorthEast;
    case WindowAction::ResizeNorthWest:
      return ResizeEdge::NorthWest;
    case WindowAction::ResizeSouthEast:
      return ResizeEdge::SouthEast;
    case WindowAction::ResizeSouthWest:
      return ResizeEdge::SouthWest;
    default:
      return std::nullopt;
  }
}

std::expected<std::string, std::string> decode_string_arg(const CommandArgs& args,
                                                          std::string_view command,
                                                          std::string_view key) {
  // The checks run in order, and the first failure gives the message: not an object, then a
  // missing key, then a wrong kind. For example {"action": 3} gives "... the argument \"action\"
  // must be a string."
  if (!args.is_object) {
    return std::unexpected("Invalid arguments for " + std::string(command) +
                           ": expected an object of named arguments.");
  }
  // The map's std::less<> comparator lets a string_view key be looked up without building a
  // std::string.
  const auto found = args.values.find(key);
  if (found == args.values.end()) {
    return std::unexpected("Invalid arguments for " + std::string(command) + ": the argument \"" +
                           std::string(key) + "\" is missing.");
  }
  if (found->second.kind != ArgValue::Kind::String) {
    return std::unexpected("Invalid arguments for " + std::string(command) + ": the argument \"" +
                           std::string(key) + "\" must be a string.");
  }
  return found->second.text;
}

std::expected<WindowAction, std::string> decode_window_action(const CommandArgs& args) {
  // Matching is exact and case-sensitive, so "Close" is refused with the list of accepted names.
  auto text = decode_string_arg(args, "kavra_window", "action");
  if (!text) return std::unexpected(std::move(text.error()));
  for (const auto& [action, name] : kActions) {
    if (name == *text) return action;
  }
  return std::unexpected("Invalid arguments for kavra_window: unknown action \"" + *text +
                         "\"; expected one of " + accepted_actions() + ".");
}

}  // namespace quib
