/*
 * Owning smart pointers for GLib and GObject resources, plus wrappers that keep C++ exceptions out
 * of C callbacks. adopt() and retain() differ only in whether a reference is added first.
 */
#pragma once

#include <glib-object.h>

#include <memory>

namespace quib::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a reference the caller already owns (transfer full).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}
// Adds a reference of our own (transfer none).
template <typename T>
GObjectPtr<T> retain(T* object) {
  // g_object_ref returns a plain gpointer, hence the cast back to T.
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct GErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFreeDeleter {
  // g_free accepts null, so no check is needed here.
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GStrvFree {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes != nullptr) g_bytes_unref(bytes);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// C callbacks must not let an exception escape into GLib.
template <typename F>
auto guarded(F&& body, decltype(body()) fallback) noexcept -> decltype(body()) {
  // The fallback has the body's return type and is what the C caller receives after an exception.
  try {
    return body();
  } catch (...) {
    g_printerr("quib-read: an internal error was caught in a window-system callback\n");
    return fallback;
  }
}

template <typename F>
void guarded_void(F&& body) noexcept {
  try {
    // Any exception is swallowed after a message, so the callback returns normally to GLib.
    body();
  } catch (...) {
    g_printerr("quib-read: an internal error was caught in a window-system callback\n");
  }
}

}  // namespace quib::gtk
