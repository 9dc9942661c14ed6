/*
 * Restores a window's last size, place and maximised state from a file and writes changes back.
 * The constructor applies the saved state and then listens to configure and window-state events,
 * which update geometry_ and call note(). note() restarts a 400 ms timer, so a drag produces one
 * write after it stops. flush() and the destructor write anything still pending at once, and
 * changed_ keeps unchanged geometry from being rewritten.
 */
#include "platform/gtk/remembered_geometry.hpp"

#include <glib/gstdio.h>

#include <algorithm>
#include <cstdio>

#include "platform/gtk/gobject_ptr.hpp"

namespace quib::gtk {

namespace {

// Saved a moment after the last move or resize: a drag reports every step.
constexpr guint kSaveDelayMs = 400;

// Example: a window at x 1900, 800 wide, on a monitor spanning x 0 to 1920 overlaps by min(2700,
// 1920) - 1900 = 20 px, less than 64, so it does not count as on that monitor. Callers must pass
// geometry with x and y set.
bool on_some_monitor(GdkDisplay* display, const WindowGeometry& g) {
  const int monitors = gdk_display_get_n_monitors(display);
  for (int i = 0; i < monitors; ++i) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    // At least a title bar's worth of the window must be reachable.
    const int overlap_x = std::min(*g.x + g.width, area.x + area.width) - std::max(*g.x, area.x);
    const int overlap_y = std::min(*g.y + 36, area.y + area.height) - std::max(*g.y, area.y);
    if (overlap_x >= 64 && overlap_y > 0) return true;
  }
  return false;
}

}  // namespace

RememberedGeometry::RememberedGeometry(GtkWindow* window, std::string path, int min_width,
                                       int min_height)
    : window_(window), path_(std::move(path)) {
  // Applied before the handlers connect, so restoring the saved state does not count as a change
  // to write back.
  apply(min_width, min_height);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  // Connected after the default handler, so the window's state is already updated when this runs.
  g_signal_connect_after(window_, "window-state-event", G_CALLBACK(on_state), this);
}

RememberedGeometry::~RememberedGeometry() {
  flush();
  // Disconnects by `this` so no handler fires into a destroyed object.
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
}

void RememberedGeometry::apply(int min_width, int min_height) {
  gchar* text = nullptr;
  gsize length = 0;
  // A missing or unreadable file leaves the window at its built-in size.
  if (!g_file_get_contents(path_.c_str(), &text, &length, nullptr)) return;
  // The parser receives the minimum sizes as well as the text.
  const auto saved = parse_window_memory(std::string_view(text, length), min_width, min_height);
  g_free(text);
  if (!saved) return;
  geometry_ = *saved;
  gtk_window_set_default_size(window_, geometry_.width, geometry_.height);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (geometry_.x && geometry_.y && display != nullptr && on_some_monitor(display, geometry_)) {
    gtk_window_move(window_, *geometry_.x, *geometry_.y);
  } else {
    // A position not on any monitor is dropped, so the window manager places the window.
    geometry_.x = geometry_.y = std::nullopt;
  }
  if (geometry_.maximized) gtk_window_maximize(window_);
}

gboolean RememberedGeometry::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  guarded_void([&] {
    auto* memory = static_cast<RememberedGeometry*>(self);
    const GdkWindowState state =
        gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(memory->window_)));
    // A maximised, tiled or full-screen window keeps the size it will be restored to.
    const auto placed = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                        GDK_WINDOW_STATE_TILED | GDK_WINDOW_STATE_ICONIFIED;
    // Sizes are not recorded in these states, so leaving them restores the last normal size.
    if ((state & placed) != 0) return;
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    gtk_window_get_size(memory->window_, &width, &height);
    gtk_window_get_position(memory->window_, &x, &y);
    auto& g = memory->geometry_;
    // Skips repeated configure events that report the same size and place, which would otherwise
    // restart the timer.
    if (g.width == width && g.height == height && g.x == x && g.y == y) return;
    g.width = width;
    g.height = height;
    g.x = x;
    g.y = y;
    memory->note();
  });
  // Returns FALSE so other handlers still see the event.
  return FALSE;
}

gboolean RememberedGeometry::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  guarded_void([&] {
    // Only a change in the maximised bit is recorded; other state changes are ignored.
    if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) == 0) return;
    auto* memory = static_cast<RememberedGeometry*>(self);
    memory->geometry_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    memory->note();
  });
  return FALSE;
}

void RememberedGeometry::note() {
  changed_ = true;
  // Each change restarts the delay: events 100 ms apart during a drag keep pushing the write back
  // until 400 ms pass without one.
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = g_timeout_add(kSaveDelayMs, on_timer, this);
}

gboolean RememberedGeometry::on_timer(gpointer self) {
  guarded_void([&] {
    auto* memory = static_cast<RememberedGeometry*>(self);
    // Cleared before writing so a later flush() does not remove a source GLib is already dropping.
    memory->timer_ = 0;
    memory->write();
  });
  return G_SOURCE_REMOVE;
}

void RememberedGeometry::flush() {
  if (timer_ != 0) {
    g_source_remove(timer_);
    timer_ = 0;
  }
  write();
}

void RememberedGeometry::write() {
  // Nothing is written when nothing changed or no usable size was ever recorded.
  if (!changed_ || geometry_.width <= 0 || geometry_.height <= 0) return;
  changed_ = false;
  gchar* folder = g_path_get_dirname(path_.c_str());
  // The folder is made private to the user.
  const bool ready = g_mkdir_with_parents(folder, 0700) == 0;
  g_free(folder);
  const std::string text = format_window_memory(geometry_);
  GError* raw = nullptr;
  // Written to a new file that then replaces the old one: a crash leaves one or the other.
  if (!ready ||
      !g_file_set_contents(path_.c_str(), text.c_str(), static_cast<gssize>(text.size()), &raw)) {
    GErrorPtr error(raw);
    std::fprintf(stderr, "quib-read: the window size could not be remembered: %s\n",
                 error ? error->message : "the configuration folder could not be made");
  }
}

}  // namespace quib::gtk
