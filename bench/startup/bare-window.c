/* The floor for start-up: a bare WebKitGTK window on the same custom scheme
 * as the app (a secure "kavra" scheme serving one small page), with nothing
 * of the app in it. Prints "bare-window-ready" on stderr once the page's
 * DOMContentLoaded has reached the host, as the app's trace line does. */
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><meta charset=utf-8><title>bare</title><body>bare window"
    "<script>addEventListener('DOMContentLoaded',()=>webkit.messageHandlers.ready.postMessage(1))</script>";

static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  GInputStream *stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

static void ready(WebKitUserContentManager *manager, WebKitJavascriptResult *result, gpointer data) {
  (void)manager, (void)result, (void)data;
  g_printerr("bare-window-ready\n");
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "kavra", serve, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "kavra");
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::ready", G_CALLBACK(ready), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "ready");
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, NULL));
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "kavra://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
