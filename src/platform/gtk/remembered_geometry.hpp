#pragma once

#include <gtk/gtk.h>

#include <string>

#include "host/window_memory.hpp"

namespace quib::gtk {

// Gives a window the size, place and maximised state it had when it was last
// left, and keeps the file up to date while it is moved and resized. The
// place is only restored when it is still on a screen.
class RememberedGeometry {
 public:
  RememberedGeometry(GtkWindow* window, std::string path, int min_width, int min_height);
  ~RememberedGeometry();
  RememberedGeometry(const RememberedGeometry&) = delete;
  RememberedGeometry& operator=(const RememberedGeometry&) = delete;

  // Writes what is pending at once; called as the window goes.
  void flush();

 private:
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static gboolean on_timer(gpointer self);

  void apply(int min_width, int min_height);
  void note();
  void write();

  GtkWindow* window_;
  std::string path_;
  WindowGeometry geometry_;
  bool changed_ = false;
  guint timer_ = 0;
};

}  // namespace quib::gtk
