// quib-read: the native host. It owns the windows and serves the embedded
// interface; everything else happens in the interface.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host/app_config.hpp"
#include "host/assets.hpp"
#include "platform/gtk/application.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace {

// An empty variable counts as unset, so HOME="" behaves like no HOME at all.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

void start_failure(std::string_view reason) {
  // Uses %.*s because neither string_view is guaranteed to end in a null byte.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(quib::kStartFailureMessage.size()),
               quib::kStartFailureMessage.data(), static_cast<int>(reason.size()), reason.data());
}

// The configuration is the build-time settings plus the embedded interface;
// without either there is nothing to start.
std::optional<std::string> check_embedded(const quib::AssetTable& assets) {
  // Checks are ordered from the page itself to its chrome script and policy; the first missing
  // piece is the one reported.
  if (assets.find("/index.html") == nullptr) return "the embedded interface has no /index.html";
  if (quib::embedded_resource("chrome.js").empty()) return "the desktop chrome script is missing";
  if (assets.csp().empty()) return "the content security policy is missing";
  return std::nullopt;
}

// The installed icon theme has the icon when the application is installed;
// the embedded brand images cover a run from the build folder as well.
void set_icons_from_assets(const quib::AssetTable& assets) {
  // Collects one pixbuf per size that decodes; sizes whose asset is missing or unreadable are
  // skipped, not treated as errors.
  GList* icons = nullptr;
  for (const char* path :
       {"/brand/icon-32.png", "/brand/icon-64.png", "/brand/icon-128.png", "/brand/icon-256.png"}) {
    const auto* entry = assets.find(path);
    if (entry == nullptr) continue;
    const auto bytes = assets.read(*entry);
    if (!bytes) continue;
    auto loader = quib::gtk::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) continue;
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes->data()),
                                bytes->size(), nullptr) != FALSE;
    // Close runs even after a failed write so the loader finishes; both results must hold before
    // the pixbuf is kept.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    // The loader owns its pixbuf and is released at the end of this iteration, so the list takes
    // its own reference.
    if (written && closed && pixbuf != nullptr) icons = g_list_append(icons, g_object_ref(pixbuf));
  }
  // Only replaces the themed default icon when at least one size decoded; the list and its
  // references are freed either way.
  if (icons != nullptr) gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

}  // namespace

int main(int argc, char** argv) {
  // Taken first so the trace timings below measure from process start.
  const gint64 started_at_us = g_get_monotonic_time();
  quib::gtk::LaunchOptions options{.started_at_us = started_at_us};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
#if defined(QUIB_AUTOMATION)
    // Only automation builds accept --automation; every other argument is warned about and
    // ignored, never fatal.
    if (arg == "--automation") {
      options.automation = true;
      continue;
    }
#endif
    std::fprintf(stderr, "quib-read takes no command-line arguments; ignoring \"%.*s\".\n",
                 static_cast<int>(arg.size()), arg.data());
  }
#if defined(QUIB_AUTOMATION)
  // Any non-empty QUIB_TRACE turns tracing on.
  options.trace = env("QUIB_TRACE").has_value();
#endif

  auto config = quib::build_app_config(quib::ConfigEnvironment{
      .xdg_data_home = env("XDG_DATA_HOME"),
      .xdg_cache_home = env("XDG_CACHE_HOME"),
      .home = env("HOME"),
      .xdg_config_home = env("XDG_CONFIG_HOME"),
  });
  // A configuration failure and a broken embedded interface share one exit code; a missing display
  // and a failed start exit with 1.
  if (!config) {
    start_failure("the configuration could not be built: " + config.error());
    return quib::kConfigFailureExitCode;
  }
  auto assets = quib::embedded_asset_table();
  if (const auto problem = check_embedded(assets)) {
    start_failure("the configuration could not be built: " + *problem);
    return quib::kConfigFailureExitCode;
  }

  if (options.trace) {
    std::fprintf(stderr, "quib-read: %zu embedded assets, %zu bytes compressed\n",
                 assets.entries().size(), assets.compressed_bytes());
  }

  // Set before GTK starts so the program and application names match the configured ID.
  g_set_prgname(config->app_id.c_str());
  g_set_application_name(config->product_name.c_str());
  // GTK must not see our arguments: the host has no command line of its own.
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    start_failure("no display could be opened (is DISPLAY or WAYLAND_DISPLAY set?)");
    return 1;
  }
  // The themed name is set first; set_icons_from_assets then overrides it with the embedded images
  // when any decode.
  gtk_window_set_default_icon_name(config->app_id.c_str());
  set_icons_from_assets(assets);
  if (options.trace) {
    g_printerr("quib-read: toolkit ready %.1f ms\n",
               static_cast<double>(g_get_monotonic_time() - started_at_us) / 1000.0);
  }

  // Copied into a string because Application takes ownership of the chrome script.
  std::string chrome_js(quib::embedded_resource("chrome.js"));
  quib::gtk::Application app(std::move(*config), std::move(assets), std::move(chrome_js), options);
  if (auto started = app.start(); !started) {
    start_failure(started.error());
    return 1;
  }
  if (options.trace) {
    g_printerr("quib-read: main window created %.1f ms\n",
               static_cast<double>(g_get_monotonic_time() - started_at_us) / 1000.0);
  }
  // Runs until the main loop is quit; main then returns 0.
  gtk_main();
  return 0;
}
