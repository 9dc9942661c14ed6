#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "host/app_config.hpp"
#include "host/labels.hpp"
#include "host/window_action.hpp"

namespace quib {

inline constexpr std::string_view kWindowCommand = "kavra_window";
inline constexpr std::string_view kNewWindowCommand = "kavra_new_window";
inline constexpr std::string_view kFrameRefusal =
    "Only a local app window can control its own frame";
inline constexpr std::string_view kNoteRefusal = "Only a local app window can open a note window";
inline constexpr std::string_view kBadToken = "Invalid window capability";
inline constexpr std::string_view kNoteLimitText = "Up to eight note windows can be open at once";
inline constexpr std::size_t kNoteWindowLimit = 8;

// Who called: the label of the calling web view's window and the web view's
// current URL as the host reads it at the time of the call.
struct Caller {
  std::string label;
  std::string current_url;
};

// The JSON text of a command's result, or its error string.
using CommandResult = std::expected<std::string, std::string>;
using Reply = std::function<void(CommandResult)>;

// What the commands need from the window system. Implemented per platform.
class WindowPlatform {
 public:
  virtual ~WindowPlatform() = default;
  // Performs `action` on the window `label`. `settled` runs exactly once, when
  // the window system has applied the action (at once for most actions).
  virtual void perform(std::string_view label, WindowAction action,
                       std::function<void(std::expected<void, std::string>)> settled) = 0;
  virtual std::expected<bool, std::string> is_maximized(std::string_view label) = 0;
  virtual std::size_t count_open_windows_with_prefix(std::string_view prefix) = 0;
  virtual std::expected<void, std::string> open_window(const WindowShape& shape) = 0;
};

class CommandHandler {
 public:
  CommandHandler(const AppConfig& config, WindowPlatform& platform)
      : config_(config), platform_(platform) {}

  // Dispatches by name; any name but the two commands is refused.
  void handle(std::string_view command, const CommandArgs& args, const Caller& caller, Reply reply);

  void window(const CommandArgs& args, const Caller& caller, Reply reply);
  CommandResult new_window(const CommandArgs& args, const Caller& caller);

 private:
  const AppConfig& config_;
  WindowPlatform& platform_;
  NoteWindowCounter counter_;
  // Counting open note windows and building the next one is one step, so two
  // concurrent requests cannot both pass the limit.
  std::mutex open_mutex_;
};

std::string window_state_json(bool maximized);
std::string json_string_literal(std::string_view text);

}  // namespace quib
