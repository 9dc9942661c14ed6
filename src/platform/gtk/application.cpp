/*
 * Runs the GTK and WebKitGTK side of the application: start builds one shared web context with its
 * data store, asset scheme and download saver, then opens the main window. Every open window is
 * owned in windows_ and reached by its label, which open_window keeps unique. Actions and queries
 * from the command layer go through find_window and answer "no longer open" once a label is gone.
 * A window reports its own destruction through window_destroyed, which drops it, settles its
 * waiting callbacks and ends the GTK main loop after the last one.
 */
#include "platform/gtk/application.hpp"

#include <algorithm>

#include "platform/gtk/app_window.hpp"
#include "platform/gtk/scheme_handler.hpp"

namespace quib::gtk {

Application::Application(AppConfig config, AssetTable assets, std::string chrome_js,
                         LaunchOptions options)
    : config_(std::move(config)),
      assets_(std::move(assets)),
      chrome_js_(std::move(chrome_js)),
      options_(options),
      commands_(config_, *this) {}

Application::~Application() {
  // Moved out first: each destroy reports back through window_destroyed.
  auto windows = std::move(windows_);
  // A moved-from vector is only guaranteed valid, so it is cleared; window_destroyed then finds
  // nothing and returns early, and the local list deletes the windows at scope end without calling
  // gtk_main_quit.
  windows_.clear();
  for (auto& window : windows) {
    if (window->window() != nullptr) gtk_widget_destroy(GTK_WIDGET(window->window()));
  }
}

std::expected<void, std::string> Application::start() {
  // The website data manager keeps IndexedDB (and with it the vault) under the
  // application identifier; every window shares this context, so IndexedDB,
  // BroadcastChannel and Web Locks reach across windows.
  data_manager_ = adopt(
      webkit_website_data_manager_new("base-data-directory", config_.data_dir.c_str(),
                                      "base-cache-directory", config_.cache_dir.c_str(), nullptr));
  // Each failed step returns at once; start opens no window unless the data store and the context
  // both exist.
  if (!data_manager_)
    return std::unexpected(std::string("the web data store could not be created"));
  context_ = adopt(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
  if (!context_) return std::unexpected(std::string("the web context could not be created"));
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Scheme and download saver are set on the context before the main window is opened below, so
  // its first load can already use the asset scheme.
  register_app_scheme(context_.get(), assets_);
  downloads_.attach(context_.get());

  // Automation is allowed only when the launch options ask for it.
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  auto opened = open_window(config_.main_window);
  if (!opened) return std::unexpected(opened.error());
  return {};
}

void Application::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                        gpointer self) {
  guarded_void([&] {
    auto* app = static_cast<Application*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->config_.product_name.c_str());
    webkit_application_info_set_version(info, 0, 2, 0);
    webkit_automation_session_set_application_info(session, info);
    // The session keeps its own reference to the info, so this one is dropped here.
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
  });
}

WebKitWebView* Application::on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
  return guarded(
      [&]() -> WebKitWebView* {
        // The session drives the application as it starts: its main window.
        auto* main = static_cast<Application*>(self)->find_window("main");
        // Null when no window labelled "main" is open at that moment.
        return main != nullptr ? main->view() : nullptr;
      },
      nullptr);
}

void Application::perform(std::string_view label, WindowAction action,
                          std::function<void(std::expected<void, std::string>)> settled) {
  auto* window = find_window(label);
  // An unknown label still settles the callback, with an error, so the caller always hears back.
  if (window == nullptr) {
    settled(std::unexpected(std::string("The window is no longer open.")));
    return;
  }
  window->perform(action, std::move(settled));
}

std::expected<bool, std::string> Application::is_maximized(std::string_view label) {
  const auto* window = find_window(label);
  if (window == nullptr) return std::unexpected(std::string("The window is no longer open."));
  return window->is_maximized();
}

std::size_t Application::count_open_windows_with_prefix(std::string_view prefix) {
  return static_cast<std::size_t>(std::ranges::count_if(
      windows_, [prefix](const auto& window) { return window->label().starts_with(prefix); }));
}

std::expected<void, std::string> Application::open_window(const WindowShape& shape) {
  // Refusing a second window with the same label keeps labels unique, which find_window relies on.
  if (find_window(shape.label) != nullptr) {
    return std::unexpected("A window labelled " + shape.label + " is already open.");
  }
  auto window = std::make_unique<AppWindow>(*this, shape);
  // On failure the unique_ptr deletes the half-built window when this returns, and it is never
  // listed.
  if (window->window() == nullptr || window->view() == nullptr) {
    return std::unexpected(std::string("The window system could not create the window."));
  }
  auto* raw = window.get();
  // Listed before it is shown, so anything that looks the window up by label while it shows
  // already finds it.
  windows_.push_back(std::move(window));
  raw->show();
  return {};
}

AppWindow* Application::find_window(std::string_view label) const {
  const auto it = std::ranges::find_if(
      windows_, [label](const auto& window) { return window->label() == label; });
  return it == windows_.end() ? nullptr : it->get();
}

// A pointer not in the list, as happens during the destructor, is ignored.
void Application::window_destroyed(AppWindow* window) {
  const auto it =
      std::ranges::find_if(windows_, [window](const auto& owned) { return owned.get() == window; });
  if (it == windows_.end()) return;
  // Moved out before erasing so the window lives until its waiting callbacks are settled, and is
  // deleted only after that.
  auto owned = std::move(*it);
  windows_.erase(it);
  owned->settle_pending();
  owned.reset();
  if (windows_.empty()) gtk_main_quit();
}

}  // namespace quib::gtk
