/*
 * Builds the application's configuration from environment values: the data, cache and
 * configuration folders, each the XDG variable or a default under HOME plus the application
 * identifier, and the shapes of the main and note windows. The data and cache folders are
 * required, and a failure to place either ends the build with a message naming that folder. The
 * configuration folder is optional. Every window shape comes from one template, so only its label
 * and page differ.
 */
#include "host/app_config.hpp"

#include "host/labels.hpp"
#include "host/origin.hpp"

namespace quib {

namespace {

constexpr std::string_view kProductName = "Quib Read";
constexpr std::string_view kVersion = "0.2.0";
// Changing the identifier moves the data folder and so orphans existing vaults.
constexpr std::string_view kAppId = "app.quib.read";

// XDG base directories: a relative value is invalid and ignored.
std::expected<std::string, std::string> base_dir(const std::optional<std::string>& xdg_value,
                                                 const std::optional<std::string>& home,
                                                 std::string_view fallback_under_home,
                                                 std::string_view what) {
  // Only absolute paths count. For example, with XDG_DATA_HOME unset and HOME "/home/u", the
  // result is "/home/u/.local/share".
  if (xdg_value && xdg_value->starts_with('/')) return *xdg_value;
  if (home && home->starts_with('/')) return *home + "/" + std::string(fallback_under_home);
  return std::unexpected("no folder for " + std::string(what) +
                         ": neither the XDG variable nor HOME names an absolute path");
}

// Both the main window and the note windows use these sizes, limits and flags.
WindowShape app_window(std::string label, std::string url) {
  return WindowShape{
      .label = std::move(label),
      .url = std::move(url),
      .title = std::string(kProductName),
      .width = 1100,
      .height = 760,
      .min_width = 340,
      .min_height = 520,
      .decorated = false,
      .resizable = true,
  };
}

}  // namespace

// The page gets the token as the query value, for example "/index.html?kavra-window=" followed by
// the 36 token characters. The token is not checked here.
WindowShape AppConfig::note_window(std::string label, std::string_view token) const {
  return app_window(std::move(label),
                    std::string(kAppOrigin) + "/index.html?kavra-window=" + std::string(token));
}

std::expected<AppConfig, std::string> build_app_config(const ConfigEnvironment& env) {
  // The data folder is checked before the cache folder, so when both fail only the data folder's
  // message is returned.
  auto data_home = base_dir(env.xdg_data_home, env.home, ".local/share", "application data");
  if (!data_home) return std::unexpected(data_home.error());
  auto cache_home = base_dir(env.xdg_cache_home, env.home, ".cache", "caches");
  if (!cache_home) return std::unexpected(cache_home.error());

  AppConfig config{
      .product_name = std::string(kProductName),
      .version = std::string(kVersion),
      .app_id = std::string(kAppId),
      .data_dir = *data_home + "/" + std::string(kAppId),
      .cache_dir = *cache_home + "/" + std::string(kAppId),
      .config_dir = {},
      .main_window =
          app_window(std::string(kMainWindowLabel), std::string(kAppOrigin) + "/index.html"),
  };
  // Without a configuration folder the window simply opens at its default size.
  if (auto config_home = base_dir(env.xdg_config_home, env.home, ".config", "configuration")) {
    // A failed lookup is dropped here, which leaves config_dir empty instead of failing the build.
    config.config_dir = *config_home + "/" + std::string(kAppId);
  }
  return config;
}

}  // namespace quib
