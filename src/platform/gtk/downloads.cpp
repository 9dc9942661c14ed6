/*
 * Routes each download from the web context through a Save dialog and reports how it ended to the
 * page that started it. on_started hangs a DownloadState on the download and hooks its signals.
 * on_decide_destination opens a modal native chooser and keeps the download waiting.
 * on_dialog_response then either sets the destination or cancels. The dialog, failed and finished
 * handlers all report through settle(), whose settled flag lets only the first outcome reach the
 * page, and every dialog reads and updates the saver's last_folder_.
 */
#include "platform/gtk/downloads.hpp"

#include <memory>

#include "host/bridge_script.hpp"
#include "host/origin.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace quib::gtk {

namespace {

// Key under which the DownloadState rides on the WebKitDownload object, so each handler finds it
// from the download alone.
constexpr const char* kStateKey = "quib-download-state";

// What the host remembers about one download, kept on the download itself.
struct DownloadState {
  // Address of the original request, or empty when the request has none; echoed back to the page
  // in every outcome.
  std::string url;
  // Display form of the chosen file, set only when the dialog is accepted; empty means on_finished
  // asks the download for its destination.
  std::string path;
  bool settled = false;
};

// Null for a download that on_started never saw, and every caller then does nothing.
DownloadState* state_of(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

// Tells the page that started the download how it ended, once.
void settle(WebKitDownload* download, DownloadOutcome outcome) {
  // The flag is set before the origin check, so a download from a non-application page is marked
  // settled and silently dropped rather than reported later.
  auto* state = state_of(download);
  if (state == nullptr || state->settled) return;
  state->settled = true;
  outcome.url = state->url;
  WebKitWebView* view = webkit_download_get_web_view(download);
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  // Only a local application page hears about files on this machine.
  if (page == nullptr || !is_app_origin_text(page)) return;
  const std::string script = download_settled_script(outcome);
  // Fire and forget: no cancellable and no callback, so a failing script is neither waited on nor
  // reported here.
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The text lands in `path` for Saved and in `message` for Failed, and is dropped for Cancelled, so
// outcome_of(Kind::Cancelled) carries neither.
DownloadOutcome outcome_of(DownloadOutcome::Kind kind, std::string text = {}) {
  DownloadOutcome outcome;
  outcome.kind = kind;
  if (kind == DownloadOutcome::Kind::Saved) outcome.path = std::move(text);
  if (kind == DownloadOutcome::Kind::Failed) outcome.message = std::move(text);
  return outcome;
}

// Falls back to the home folder when no Downloads folder is configured or it does not exist on
// disk.
std::string default_folder() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (downloads != nullptr && g_file_test(downloads, G_FILE_TEST_IS_DIR)) return downloads;
  return g_get_home_dir();
}

// Lives on the heap from the dialog's show to its response, holding its own references so neither
// the download nor the dialog goes away while the user decides; last_folder points into the
// DownloadSaver, which must outlive the dialog.
struct SaveRun {
  GObjectPtr<WebKitDownload> download;
  GObjectPtr<GtkFileChooserNative> dialog;
  std::string* last_folder;
};

}  // namespace

void DownloadSaver::attach(WebKitWebContext* context) {
  // `this` is the user data for every later handler, so the saver must outlive the context's
  // downloads.
  g_signal_connect(context, "download-started", G_CALLBACK(on_started), this);
}

void DownloadSaver::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  guarded_void([&] {
    auto state = std::make_unique<DownloadState>();
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    state->url = uri != nullptr ? uri : "";
    // The destroy notifier deletes the state with the download; release() hands the pointer to
    // GLib only after the notifier is in place.
    g_object_set_data_full(G_OBJECT(download), kStateKey, state.release(),
                           [](gpointer data) { delete static_cast<DownloadState*>(data); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), self);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), self);
  });
}

gboolean DownloadSaver::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                              gpointer self) {
  return guarded(
      [&]() -> gboolean {
        auto* saver = static_cast<DownloadSaver*>(self);
        WebKitWebView* view = webkit_download_get_web_view(download);
        // The dialog is parented only when the view sits in a real top-level window; otherwise it
        // opens unparented.
        GtkWidget* toplevel = view != nullptr ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
        GtkWindow* parent = toplevel != nullptr && gtk_widget_is_toplevel(toplevel)
                                ? GTK_WINDOW(toplevel)
                                : nullptr;
        auto dialog = adopt(gtk_file_chooser_native_new(
            "Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
        auto* chooser = GTK_FILE_CHOOSER(dialog.get());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // A remembered folder that has since been removed is ignored, so the dialog never opens on
        // a missing path.
        const std::string folder =
            saver->last_folder_.empty() ||
                    !g_file_test(saver->last_folder_.c_str(), G_FILE_TEST_IS_DIR)
                ? default_folder()
                : saver->last_folder_;
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        // An empty or missing suggested name becomes "download".
        gtk_file_chooser_set_current_name(
            chooser, suggested != nullptr && *suggested != '\0' ? suggested : "download");
        auto* run = new SaveRun{retain(download), std::move(dialog), &saver->last_folder_};
        g_signal_connect(run->dialog.get(), "response", G_CALLBACK(on_dialog_response), run);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(run->dialog.get()));
        // Handled: the download waits until the dialog sets a destination or cancels it.
        return TRUE;
      },
      FALSE);
}

void DownloadSaver::on_dialog_response(GtkNativeDialog*, gint response, gpointer data) {
  guarded_void([&] {
    // Taking ownership here frees the run, and with it the dialog and the download reference, on
    // every return path below.
    std::unique_ptr<SaveRun> run(static_cast<SaveRun*>(data));
    WebKitDownload* download = run->download.get();
    // Any response other than accept, for example closing the dialog, leaves `path` null and
    // counts as a cancel.
    GCharPtr path(response == GTK_RESPONSE_ACCEPT
                      ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(run->dialog.get()))
                      : nullptr);
    if (!path) {
      settle(download, outcome_of(DownloadOutcome::Kind::Cancelled));
      // Settling first means the "failed" signal this cancel may raise finds the download already
      // settled and adds no second report.
      webkit_download_cancel(download);
      return;
    }
    // A path that cannot become a file URI is reported as a failure rather than a cancel.
    GCharPtr uri(g_filename_to_uri(path.get(), nullptr, nullptr));
    if (!uri) {
      settle(download,
             outcome_of(DownloadOutcome::Kind::Failed, "The chosen place cannot be written to."));
      webkit_download_cancel(download);
      return;
    }
    GCharPtr folder(g_path_get_dirname(path.get()));
    *run->last_folder = folder.get();
    if (auto* state = state_of(download)) {
      GCharPtr display(g_filename_display_name(path.get()));
      state->path = display.get();
    }
    // The dialog has already asked before replacing a file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
  });
}

void DownloadSaver::on_failed(WebKitDownload* download, GError* error, gpointer) {
  guarded_void([&] {
    // A user cancel, including the one on_dialog_response triggers, reports as Cancelled, not as
    // an error.
    if (error != nullptr &&
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
      settle(download, outcome_of(DownloadOutcome::Kind::Cancelled));
      return;
    }
    const char* message = error != nullptr ? error->message : "unknown error";
    g_printerr("quib-read: a download failed: %s\n", message);
    settle(download, outcome_of(DownloadOutcome::Kind::Failed, message));
  });
}

void DownloadSaver::on_finished(WebKitDownload* download, gpointer) {
  guarded_void([&] {
    // "finished" also follows "failed"; settle() reports only the first.
    auto* state = state_of(download);
    if (state == nullptr) return;
    // Prefers the name recorded from the dialog; otherwise it converts the download's destination
    // URI back to a file name, and a path that stays empty is still reported as Saved.
    std::string path = state->path;
    if (path.empty()) {
      const char* destination = webkit_download_get_destination(download);
      GCharPtr file(destination != nullptr ? g_filename_from_uri(destination, nullptr, nullptr)
                                           : nullptr);
      GCharPtr display(file ? g_filename_display_name(file.get()) : nullptr);
      if (display) path = display.get();
    }
    settle(download, outcome_of(DownloadOutcome::Kind::Saved, path));
  });
}

}  // namespace quib::gtk
