/*
 * Builds one application window: a GTK top-level holding a WebKit view whose user content manager
 * injects the bridge, chrome and chooser scripts and a style sheet, and passes bridge messages to
 * the application's command handler. Page requests for window actions go through perform;
 * toggle-maximize replies wait for a maximized-state change or a one-second timeout. While the
 * page is alive, a close request is passed to the page and the window closes only when the page
 * asks for "close", through a deferred destroy. When the page process stops, PageRecovery chooses
 * between a marked reload and a dialog.
 */
#include "platform/gtk/app_window.hpp"

#include <memory>

#include "host/bridge_script.hpp"
#include "host/commands.hpp"
#include "host/labels.hpp"
#include "host/origin.hpp"
#include "platform/gtk/application.hpp"
#include "platform/gtk/choosers.hpp"

namespace quib::gtk {

namespace {

// Sent into the page when the window manager asks to close; the page's listener decides when to
// send "close".
constexpr std::string_view kCloseRequestScript =
    "window.dispatchEvent(new Event('kavra-close-request'))";
// How long a toggle-maximize reply waits for the window manager to apply it.
constexpr guint kMaximizeSettleMs = 1000;
// Positive IDs cannot clash with GTK's negative built-in responses, such as the one given when the
// dialog is closed from its frame.
enum StoppedDialogResponse : gint { kRespondTryAgain = 1, kRespondClose = 2 };

// Only strings keep their content; other values keep just their kind, which is enough for
// decode_string_arg to report a wrong type. Null and undefined both become Null.
ArgValue to_arg_value(JSCValue* value) {
  if (jsc_value_is_null(value) || jsc_value_is_undefined(value)) return {ArgValue::Kind::Null, {}};
  if (jsc_value_is_boolean(value)) return {ArgValue::Kind::Boolean, {}};
  if (jsc_value_is_number(value)) return {ArgValue::Kind::Number, {}};
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    return {ArgValue::Kind::String, text ? std::string(text.get()) : std::string()};
  }
  if (jsc_value_is_array(value)) return {ArgValue::Kind::Array, {}};
  if (jsc_value_is_object(value)) return {ArgValue::Kind::Object, {}};
  return {ArgValue::Kind::Other, {}};
}

// The bridge posts {command, args}; anything else decodes to an empty command.
std::pair<std::string, CommandArgs> decode_message(JSCValue* message) {
  // A message that is not an object leaves an empty command and an empty argument object.
  std::pair<std::string, CommandArgs> out;
  if (!jsc_value_is_object(message)) return out;
  auto command = adopt(jsc_value_object_get_property(message, "command"));
  if (command && jsc_value_is_string(command.get())) {
    GCharPtr text(jsc_value_to_string(command.get()));
    if (text) out.first = text.get();
  }
  auto args = adopt(jsc_value_object_get_property(message, "args"));
  // JavaScript arrays are objects, so they are excluded explicitly. Missing or non-object args set
  // is_object false, and decoding then reports that an object was expected.
  if (!args || !jsc_value_is_object(args.get()) || jsc_value_is_array(args.get())) {
    out.second.is_object = false;
    return out;
  }
  GStrvPtr names(jsc_value_object_enumerate_properties(args.get()));
  // Guards against a null name list as well as its terminating null entry.
  for (gchar** name = names.get(); name != nullptr && *name != nullptr; ++name) {
    auto value = adopt(jsc_value_object_get_property(args.get(), *name));
    if (value) out.second.values.emplace(*name, to_arg_value(value.get()));
  }
  return out;
}

// Holds a reference to the reply so it stays valid after the signal handler returns, until the
// command handler answers. Copying is disabled so the reference is released exactly once; sharing
// goes through shared_ptr.
struct ReplyRef {
  explicit ReplyRef(WebKitScriptMessageReply* reply)
      : reply(webkit_script_message_reply_ref(reply)) {}
  ~ReplyRef() { webkit_script_message_reply_unref(reply); }
  ReplyRef(const ReplyRef&) = delete;
  ReplyRef& operator=(const ReplyRef&) = delete;
  WebKitScriptMessageReply* reply;
};

GdkWindowEdge to_gdk_edge(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::North:
      return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::South:
      return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::East:
      return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::West:
      return GDK_WINDOW_EDGE_WEST;
    case ResizeEdge::NorthEast:
      return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::NorthWest:
      return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::SouthEast:
      return GDK_WINDOW_EDGE_SOUTH_EAST;
    case ResizeEdge::SouthWest:
      return GDK_WINDOW_EDGE_SOUTH_WEST;
  }
  // Reached only for a value outside the enumerators.
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// Buttons other than 1 to 5 give an empty mask, and begin_pointer_operation then treats the button
// as released.
GdkModifierType button_mask(guint button) {
  switch (button) {
    case 1:
      return GDK_BUTTON1_MASK;
    case 2:
      return GDK_BUTTON2_MASK;
    case 3:
      return GDK_BUTTON3_MASK;
    case 4:
      return GDK_BUTTON4_MASK;
    case 5:
      return GDK_BUTTON5_MASK;
    default:
      return static_cast<GdkModifierType>(0);
  }
}

}  // namespace

// The content manager is filled before the view is created with it, and the first load starts only
// after every signal is connected, so no early event is missed.
AppWindow::AppWindow(Application& app, const WindowShape& shape) : app_(app), label_(shape.label) {
  content_ = adopt(webkit_user_content_manager_new());
  install_user_content();

  const bool automation = app_.options().automation;
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", app_.context(), "user-content-manager", content_.get(),
      "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  // Developer tools are enabled only for automation runs.
  webkit_settings_set_enable_developer_extras(settings, automation ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, shape.title.c_str());
  gtk_window_set_role(window_, shape.label.c_str());
  gtk_window_set_decorated(window_, shape.decorated ? TRUE : FALSE);
  gtk_window_set_resizable(window_, shape.resizable ? TRUE : FALSE);
  gtk_window_set_default_size(window_, shape.width, shape.height);
  GdkGeometry hints{};
  hints.min_width = shape.min_width;
  hints.min_height = shape.min_height;
  // Minimum-size hints stop the window from shrinking below the shape's minimum.
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Only the main window, and only when a configuration folder is known, remembers its geometry,
  // in config_dir + "/window.conf".
  if (label_ == kMainWindowLabel && !app_.config().config_dir.empty()) {
    geometry_ = std::make_unique<RememberedGeometry>(
        window_, app_.config().config_dir + "/" + std::string(kWindowMemoryFile), shape.min_width,
        shape.min_height);
  }

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  // After the default handler, which is what updates gtk_window_is_maximized().
  g_signal_connect_after(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  // These two handlers receive this object only in trace mode; otherwise their user data is null.
  g_signal_connect(view_, "context-menu", G_CALLBACK(filter_context_menu),
                   app_.options().trace ? this : nullptr);
  g_signal_connect(view_, "run-file-chooser", G_CALLBACK(run_file_chooser),
                   app_.options().trace ? this : nullptr);

  if (app_.options().trace) {
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_trace_load_changed), this);
  }
  webkit_web_view_load_uri(view_, shape.url.c_str());
}

// The dialog's handlers are disconnected before it is destroyed, so its destroy callback does not
// write to this object while it is going. Pending timeout and idle sources are removed so they
// never run with a dangling pointer.
AppWindow::~AppWindow() {
  if (stopped_dialog_ != nullptr) {
    g_signal_handlers_disconnect_by_data(stopped_dialog_, this);
    gtk_widget_destroy(stopped_dialog_);
  }
  if (maximize_timeout_ != 0) g_source_remove(maximize_timeout_);
  if (destroy_idle_ != 0) g_source_remove(destroy_idle_);
  if (content_) {
    if (host_message_handler_ != 0)
      g_signal_handler_disconnect(content_.get(), host_message_handler_);
    if (trace_message_handler_ != 0) {
      g_signal_handler_disconnect(content_.get(), trace_message_handler_);
    }
  }
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
  }
}

// Script order matters, because scripts injected at document start run in the order they were
// added.
void AppWindow::install_user_content() {
  WebKitUserContentManager* manager = content_.get();
  const std::string chrome = chrome_script(app_.chrome_js(), app_.config().product_name);
  auto add_script = [manager](std::string_view source) {
    const std::string text(source);
    // Top frame only and at document start, so each script runs before the page's own scripts. The
    // manager keeps its own reference, so ours is released at once.
    WebKitUserScript* script =
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  // The bridge first, so the title bar finds __KAVRA_HOST__ when it boots.
  add_script(host_bridge_script());
  add_script(chrome);
  {
    // The probe runs in the host's separate script world, apart from the page's globals.
    const std::string probe(chooser_probe_script());
    const std::string world(kHostScriptWorld);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        probe.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  // A user style sheet, because the page's CSP would block a <style> element a script inserts.
  const std::string css(embedded_resource("chrome.css"));
  WebKitUserStyleSheet* sheet =
      webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_AUTHOR, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(manager, sheet);
  webkit_user_style_sheet_unref(sheet);

  const std::string handler(kHostMessageHandler);
  // Registered with a reply, so the page can await an answer; the null world means the page's own
  // world.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(),
                                                                         nullptr);
  // The handler id is kept so the destructor can disconnect it.
  host_message_handler_ =
      g_signal_connect(manager, ("script-message-with-reply-received::" + handler).c_str(),
                       G_CALLBACK(on_host_message), this);

  if (app_.options().trace) {
    const std::string trace(kTraceMessageHandler);
    webkit_user_content_manager_register_script_message_handler(manager, trace.c_str());
    trace_message_handler_ = g_signal_connect(
        manager, ("script-message-received::" + trace).c_str(), G_CALLBACK(on_trace_message), this);
    add_script(startup_trace_script());
  }
}

void AppWindow::show() { gtk_widget_show_all(GTK_WIDGET(window_)); }

bool AppWindow::is_maximized() const { return gtk_window_is_maximized(window_) != FALSE; }

// Every action except ToggleMaximize calls settled before returning; Close only schedules the
// destroy, and State changes nothing.
void AppWindow::perform(WindowAction action,
                        std::function<void(std::expected<void, std::string>)> settled) {
  switch (action) {
    case WindowAction::State:
      break;
    case WindowAction::Minimize:
      gtk_window_iconify(window_);
      break;
    case WindowAction::ToggleMaximize: {
      // The window manager applies the change asynchronously; the reply waits
      // for it (or a bounded time) so it carries the new state.
      if (is_maximized()) {
        gtk_window_unmaximize(window_);
      } else {
        gtk_window_maximize(window_);
      }
      // Several quick toggles queue several callbacks, and all are answered together when the
      // state changes or the timer fires.
      auto shared = std::make_shared<std::function<void(std::expected<void, std::string>)>>(
          std::move(settled));
      pending_maximize_.emplace_back([shared] { (*shared)({}); });
      // The timer is not restarted: a second toggle 800 ms after the first waits only the
      // remaining 200 ms.
      if (maximize_timeout_ == 0) {
        maximize_timeout_ = g_timeout_add(kMaximizeSettleMs, on_maximize_timeout, this);
      }
      return;
    }
    case WindowAction::Close:
      destroy_soon();
      break;
    default:
      begin_pointer_operation(action);
      break;
  }
  settled({});
}

// The timer is removed first so it cannot fire later. The list is moved out and cleared before the
// callbacks run, so a callback that starts another toggle adds to a fresh list.
void AppWindow::settle_pending() {
  if (maximize_timeout_ != 0) {
    g_source_remove(maximize_timeout_);
    maximize_timeout_ = 0;
  }
  auto pending = std::move(pending_maximize_);
  pending_maximize_.clear();
  for (auto& callback : pending) callback();
}

// The id is cleared before settle_pending so it does not remove the source that is now running;
// returning G_SOURCE_REMOVE ends it.
gboolean AppWindow::on_maximize_timeout(gpointer self) {
  guarded_void([&] {
    auto* window = static_cast<AppWindow*>(self);
    window->maximize_timeout_ = 0;
    window->settle_pending();
  });
  return G_SOURCE_REMOVE;
}

// Depends on last_button_ from on_button_press; 0 means no press has been seen.
void AppWindow::begin_pointer_operation(WindowAction action) {
  // Moves and resizes are driven by the button that pressed on the page. When
  // it is already released (a quick click), there is nothing left to drive.
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (pointer == nullptr || gdk_window == nullptr || last_button_ == 0) return;
  GdkModifierType mask{};
  gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &mask);
  // Example: button 1 already released means the mask lacks GDK_BUTTON1_MASK, and nothing is
  // handed over.
  if ((mask & button_mask(last_button_)) == 0) return;
  gint root_x = 0;
  gint root_y = 0;
  gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
  const auto button = static_cast<gint>(last_button_);
  // The current time, not the press's: once a previous move or resize has
  // ended in the window manager, GTK never sees that release, and an older
  // timestamp would make the pointer hand-over fail silently.
  if (const auto edge = resize_edge(action)) {
    gtk_window_begin_resize_drag(window_, to_gdk_edge(*edge), button, root_x, root_y,
                                 GDK_CURRENT_TIME);
  } else {
    gtk_window_begin_move_drag(window_, button, root_x, root_y, GDK_CURRENT_TIME);
  }
  if (app_.options().trace) {
    g_printerr("quib-read: %s %.*s handed to the window manager\n", label_.c_str(),
               static_cast<int>(to_string(action).size()), to_string(action).data());
  }
}

// Calling again while a destroy is pending does nothing. Running from idle lets the current
// handler finish before the widget goes.
void AppWindow::destroy_soon() {
  if (destroy_idle_ != 0) return;
  destroy_idle_ = g_idle_add(
      [](gpointer self) -> gboolean {
        guarded_void([&] {
          auto* window = static_cast<AppWindow*>(self);
          window->destroy_idle_ = 0;
          // Destroying the widget emits "destroy", which reaches on_destroy.
          gtk_widget_destroy(GTK_WIDGET(window->window_));
        });
        return G_SOURCE_REMOVE;
      },
      this);
}

// Returning TRUE stops GTK's default close. With the page process gone, no script could answer, so
// the window is destroyed directly.
gboolean AppWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  return guarded(
      [&]() -> gboolean {
        // A close request never closes: the interface saves first and then
        // asks for "close" itself.
        auto* window = static_cast<AppWindow*>(self);
        if (!window->page_alive_) {
          window->destroy_soon();
          return TRUE;
        }
        // The script's result is not awaited.
        if (window->view_ != nullptr) {
          const std::string script(kCloseRequestScript);
          webkit_web_view_evaluate_javascript(window->view_, script.c_str(),
                                              static_cast<gssize>(script.size()), nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
        }
        return TRUE;
      },
      TRUE);
}

void AppWindow::on_destroy(GtkWidget*, gpointer self) {
  guarded_void([&] {
    auto* window = static_cast<AppWindow*>(self);
    // Saved geometry is written out while the window still exists, before the application is told.
    if (window->geometry_) window->geometry_->flush();
    window->app_.window_destroyed(window);
  });
}

// Only a change of the maximized bit settles pending replies. FALSE lets other handlers run.
gboolean AppWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  guarded_void([&] {
    if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
      static_cast<AppWindow*>(self)->settle_pending();
    }
  });
  return FALSE;
}

gboolean AppWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  // Every press on the view is recorded, and returning FALSE still delivers it to the page.
  window->last_button_ = event->button;
  return FALSE;
}

// Navigations go ahead only for local targets, and a request without a URI is refused. New windows
// are refused, and other decisions are left to WebKit by returning FALSE.
gboolean AppWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
  try {
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        if (uri != nullptr && is_local_navigation_text(uri)) {
          webkit_policy_decision_use(decision);
        } else {
          webkit_policy_decision_ignore(decision);
        }
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // Windows are opened by the host command only.
        webkit_policy_decision_ignore(decision);
        return TRUE;
      default:
        return FALSE;
    }
  } catch (...) {
    // Refuse rather than let an unchecked navigation through.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
}

// Returning TRUE keeps the error page from being shown. Cancelled loads and loads interrupted by a
// policy change are not reported.
gboolean AppWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer self) {
  // The engine's own error page would replace the application page; report
  // the failure instead and keep what is shown.
  if (error != nullptr &&
      !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
      !g_error_matches(error, WEBKIT_POLICY_ERROR,
                       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    g_printerr("quib-read: window %s could not load %s: %s\n",
               static_cast<AppWindow*>(self)->label_.c_str(), uri != nullptr ? uri : "(none)",
               error->message);
  }
  return TRUE;
}

void AppWindow::on_view_close(WebKitWebView*, gpointer self) {
  // Only the engine asks for this (an automation session closing its window);
  // it is not a user's close request.
  guarded_void([&] { static_cast<AppWindow*>(self)->destroy_soon(); });
}

// Termination requested through the API counts as ended by the host and gives Nothing; any other
// reason that is not a crash is reported as out of memory.
void AppWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self) {
  guarded_void([&] {
    auto* window = static_cast<AppWindow*>(self);
    // Marked dead first, so a close request while the page is down destroys the window instead of
    // scripting a dead page.
    window->page_alive_ = false;
    const RecoveryStep step =
        window->recovery_.stopped(reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API,
                                  static_cast<std::int64_t>(g_get_monotonic_time()));
    if (step == RecoveryStep::Nothing) return;
    g_printerr("quib-read: the page of window %s stopped (%s)%s\n", window->label_.c_str(),
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory",
               step == RecoveryStep::Reload ? "; reloading it" : "; asking the user");
    if (step == RecoveryStep::Reload) {
      window->reload_after_stop();
    } else {
      window->ask_after_repeated_stop();
    }
  });
}

// A missing or non-local address is reloaded as it is; a local one is loaded again with the
// recovery mark added.
void AppWindow::reload_after_stop() {
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || !is_local_navigation_text(uri)) {
    webkit_web_view_reload(view_);
    return;
  }
  const std::string marked = with_recovery_mark(uri);
  webkit_web_view_load_uri(view_, marked.c_str());
}

// A stop while the dialog is open only raises the existing dialog.
void AppWindow::ask_after_repeated_stop() {
  if (stopped_dialog_ != nullptr) {
    gtk_window_present(GTK_WINDOW(stopped_dialog_));
    return;
  }
  const std::string title(kPageStoppedAgainTitle);
  const std::string text(kPageStoppedAgainText);
  GtkWidget* dialog =
      gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                             GTK_BUTTONS_NONE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), app_.config().product_name.c_str());
  const std::string close_label(kCloseWindowLabel);
  const std::string retry_label(kTryAgainLabel);
  gtk_dialog_add_button(GTK_DIALOG(dialog), close_label.c_str(), kRespondClose);
  gtk_dialog_add_button(GTK_DIALOG(dialog), retry_label.c_str(), kRespondTryAgain);
  // Enter chooses Try Again.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kRespondTryAgain);
  g_signal_connect(dialog, "response", G_CALLBACK(on_stopped_dialog_response), this);
  // GTK may destroy it with the window before this object goes.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<AppWindow*>(self)->stopped_dialog_ = nullptr;
                   }),
                   this);
  stopped_dialog_ = dialog;
  gtk_widget_show_all(dialog);
}

// Destroying the dialog runs its destroy handler, which clears stopped_dialog_. Try Again restarts
// the interval, so another stop within 30 s asks again.
void AppWindow::on_stopped_dialog_response(GtkDialog* dialog, gint response, gpointer self) {
  guarded_void([&] {
    auto* window = static_cast<AppWindow*>(self);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (response == kRespondTryAgain) {
      window->recovery_.retried(static_cast<std::int64_t>(g_get_monotonic_time()));
      window->reload_after_stop();
      return;
    }
    // Close Window, Escape or the dialog's own close: nothing is left to save.
    window->destroy_soon();
  });
}

// Set again when a load commits, so after a reload close requests go to the page once more.
void AppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<AppWindow*>(self)->page_alive_ = true;
}

// Returning TRUE says a reply will follow. The reply and the message's JavaScript context are held
// in the completion so the command may answer after this handler returns.
gboolean AppWindow::on_host_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self) {
  return guarded(
      [&]() -> gboolean {
        auto* window = static_cast<AppWindow*>(self);
        auto [command, args] = decode_message(message);
        const char* uri = webkit_web_view_get_uri(window->view_);
        // An empty URL stands for a view without an address.
        const Caller caller{.label = window->label_, .current_url = uri != nullptr ? uri : ""};
        auto held = std::make_shared<ReplyRef>(reply);
        auto context = retain(jsc_value_get_context(message));
        // The retained context passes into a shared_ptr that releases it with GObjectUnref when
        // the last copy of the completion goes.
        auto shared_context = std::shared_ptr<JSCContext>(context.release(), GObjectUnref{});
        window->app_.commands().handle(
            command, args, caller, [held, shared_context](CommandResult result) {
              if (!result) {
                webkit_script_message_reply_return_error_message(held->reply,
                                                                 result.error().c_str());
                return;
              }
              // A successful result is JSON text, turned into a value in the message's own
              // context.
              auto value = adopt(jsc_value_new_from_json(shared_context.get(), result->c_str()));
              webkit_script_message_reply_return_value(held->reply, value.get());
            });
        return TRUE;
      },
      FALSE);
}

void AppWindow::on_trace_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // WebKit numbers the load events started to finished as 0 to 3, so masking with 3 always picks a
  // name.
  static constexpr const char* kNames[] = {"started", "redirected", "committed", "finished"};
  auto* window = static_cast<AppWindow*>(self);
  // Microseconds since start, printed in milliseconds: 1234567 prints as 1234.6 ms.
  const gint64 elapsed_us = g_get_monotonic_time() - window->app_.options().started_at_us;
  // A committed load names its address, so a test can see what was loaded.
  const char* uri =
      event == WEBKIT_LOAD_COMMITTED ? webkit_web_view_get_uri(window->view_) : nullptr;
  g_printerr("quib-read: %s load %s %.1f ms%s%s\n", window->label_.c_str(),
             kNames[static_cast<int>(event) & 3], static_cast<double>(elapsed_us) / 1000.0,
             uri != nullptr ? " " : "", uri != nullptr ? uri : "");
}

// The message's content is ignored; any message on the trace handler is reported as the title bar
// being ready.
void AppWindow::on_trace_message(WebKitUserContentManager*, JSCValue*, gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  const gint64 elapsed_us = g_get_monotonic_time() - window->app_.options().started_at_us;
  g_printerr("quib-read: %s kavra-titlebar-ready %.1f ms\n", window->label_.c_str(),
             static_cast<double>(elapsed_us) / 1000.0);
}

}  // namespace quib::gtk
