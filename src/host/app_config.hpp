#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quib {

inline constexpr int kConfigFailureExitCode = 101;
inline constexpr std::string_view kStartFailureMessage = "Could not start the local application";

struct WindowShape {
  std::string label;
  std::string url;  // absolute, on the application origin
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool decorated = false;
  bool resizable = true;
};

// The environment the configuration is materialised from (XDG base directories).
struct ConfigEnvironment {
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> xdg_cache_home;
  std::optional<std::string> home;
  std::optional<std::string> xdg_config_home;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string app_id;
  std::string data_dir;   // the web view's per-user data (and with it the vault)
  std::string cache_dir;  // the engine's caches, safe to delete
  // The user's configuration folder for this application, where the main
  // window's size and place are remembered; empty when there is none.
  std::string config_dir;
  WindowShape main_window;

  // The page and properties of a note window; the caller validated the token.
  WindowShape note_window(std::string label, std::string_view token) const;
};

std::expected<AppConfig, std::string> build_app_config(const ConfigEnvironment& env);

}  // namespace quib
