#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quib::gtk {

// Every download a page starts (a backup, an export, a book file) is saved
// where the user chooses in the system's Save dialog, under the name the page
// suggests; the page is told how it ended (DOM event "kavra-download-settled").
class DownloadSaver {
 public:
  void attach(WebKitWebContext* context);

 private:
  static void on_started(WebKitWebContext* context, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
  static void on_failed(WebKitDownload* download, GError* error, gpointer self);
  static void on_finished(WebKitDownload* download, gpointer self);
  static void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data);

  // The folder of the last save, offered first next time.
  std::string last_folder_;
};

}  // namespace quib::gtk
