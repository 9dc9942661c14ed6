#pragma once

#include <webkit2/webkit2.h>

namespace quib::gtk {

// Cuts the engine's context menu down to the entries an application page
// offers (copy on selected text, the edit actions in fields). Returns TRUE
// when nothing is left, so no empty menu shows. A non-null `trace` prints what
// was offered and kept (automation builds, for the tests).
gboolean filter_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                             WebKitHitTestResult* hit, gpointer data);

// Opens the system's chooser for a file input: a folder chooser for an input
// that asks for a folder (the engine's own dialog can only pick files), a
// file chooser otherwise, whose filters are the input's `accept` list and
// "All files". Always handles the request. A non-null `data` prints the
// filters offered (automation builds, for the tests).
gboolean run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data);

}  // namespace quib::gtk
