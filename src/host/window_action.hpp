#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quib {

enum class WindowAction {
  State,
  Minimize,
  ToggleMaximize,
  Close,
  Drag,
  ResizeNorth,
  ResizeSouth,
  ResizeEast,
  ResizeWest,
  ResizeNorthEast,
  ResizeNorthWest,
  ResizeSouthEast,
  ResizeSouthWest,
};

enum class ResizeEdge { North, South, East, West, NorthEast, NorthWest, SouthEast, SouthWest };

std::string_view to_string(WindowAction action);
std::optional<ResizeEdge> resize_edge(WindowAction action);

// One argument value as the bridge delivered it, reduced to what decoding needs.
struct ArgValue {
  enum class Kind { Null, Boolean, Number, String, Array, Object, Other };
  Kind kind = Kind::Null;
  std::string text;  // the string, for Kind::String
};

struct CommandArgs {
  bool is_object = true;
  std::map<std::string, ArgValue, std::less<>> values;
};

// Reads a required string argument; the error is the argument-decoding text.
std::expected<std::string, std::string> decode_string_arg(const CommandArgs& args,
                                                          std::string_view command,
                                                          std::string_view key);

std::expected<WindowAction, std::string> decode_window_action(const CommandArgs& args);

}  // namespace quib
