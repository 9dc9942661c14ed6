#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "host/app_config.hpp"
#include "host/assets.hpp"
#include "host/commands.hpp"
#include "platform/gtk/downloads.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace quib::gtk {

class AppWindow;

struct LaunchOptions {
  bool automation = false;   // driven by WebKitWebDriver
  bool trace = false;        // start-up and pointer hand-over lines on stderr (automation builds)
  gint64 started_at_us = 0;  // monotonic time at process start
};

// The GTK + WebKitGTK backend: one shared web context, the application
// windows, the asset scheme and the two host commands.
class Application final : public WindowPlatform {
 public:
  Application(AppConfig config, AssetTable assets, std::string chrome_js, LaunchOptions options);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  std::expected<void, std::string> start();

  // WindowPlatform
  void perform(std::string_view label, WindowAction action,
               std::function<void(std::expected<void, std::string>)> settled) override;
  std::expected<bool, std::string> is_maximized(std::string_view label) override;
  std::size_t count_open_windows_with_prefix(std::string_view prefix) override;
  std::expected<void, std::string> open_window(const WindowShape& shape) override;

  WebKitWebContext* context() const { return context_.get(); }
  const AppConfig& config() const { return config_; }
  const AssetTable& assets() const { return assets_; }
  const std::string& chrome_js() const { return chrome_js_; }
  const LaunchOptions& options() const { return options_; }
  CommandHandler& commands() { return commands_; }

  AppWindow* find_window(std::string_view label) const;
  // Called from the window's "destroy" handler; ends the loop after the last one.
  void window_destroyed(AppWindow* window);

 private:
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession* session,
                                                      gpointer self);

  AppConfig config_;
  AssetTable assets_;
  std::string chrome_js_;
  LaunchOptions options_;
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
  std::vector<std::unique_ptr<AppWindow>> windows_;
  CommandHandler commands_;
  DownloadSaver downloads_;
};

}  // namespace quib::gtk
