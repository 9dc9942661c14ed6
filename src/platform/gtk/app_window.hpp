#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/app_config.hpp"
#include "host/page_recovery.hpp"
#include "host/window_action.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/remembered_geometry.hpp"

namespace quib::gtk {

class Application;

// One frameless application window holding one web view with the same label.
class AppWindow {
 public:
  AppWindow(Application& app, const WindowShape& shape);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  void show();
  void perform(WindowAction action, std::function<void(std::expected<void, std::string>)> settled);
  bool is_maximized() const;
  // Runs the callbacks still waiting for a maximize change; used when the window goes.
  void settle_pending();

 private:
  static gboolean on_delete_event(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static void on_view_close(WebKitWebView* view, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_host_message(WebKitUserContentManager* manager, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer self);
  static void on_trace_message(WebKitUserContentManager* manager, JSCValue* message, gpointer self);
  static void on_trace_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_maximize_timeout(gpointer self);
  static void on_stopped_dialog_response(GtkDialog* dialog, gint response, gpointer self);

  // Loads the page again, marked so that it tells the user why.
  void reload_after_stop();
  // A page that keeps stopping: a native dialog, since nothing web is left to show.
  void ask_after_repeated_stop();

  void install_user_content();
  void begin_pointer_operation(WindowAction action);
  void destroy_soon();

  Application& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;    // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;  // owned by window_
  GObjectPtr<WebKitUserContentManager> content_;
  gulong host_message_handler_ = 0;
  gulong trace_message_handler_ = 0;
  std::vector<std::function<void()>> pending_maximize_;
  guint maximize_timeout_ = 0;
  guint destroy_idle_ = 0;
  // False between a crash of the page's process and the next committed load:
  // then nobody can answer a close request, so the close goes through.
  bool page_alive_ = true;
  PageRecovery recovery_;
  // The "stopped again" dialog while it is up; owned by GTK (destroyed with the window).
  GtkWidget* stopped_dialog_ = nullptr;
  guint last_button_ = 0;
  // The main window's size and place between runs.
  std::unique_ptr<RememberedGeometry> geometry_;
};

}  // namespace quib::gtk
