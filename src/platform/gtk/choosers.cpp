/*
 * Adapts two WebKitGTK web view requests: the context menu, trimmed to the entries
 * kept_menu_entries keeps by each item's kind, and file choosers, shown as native GTK dialogs. A
 * chooser takes two asynchronous steps: run_file_chooser claims the request and asks the page, in
 * the host script world, what the input wanted; on_chooser_kind parses that answer and
 * show_chooser opens the dialog; on_chooser_response hands the chosen paths, or a cancel, back to
 * the engine. ChooserStart and ChooserRun are heap objects that carry the referenced request
 * across each step and are freed by the callback that receives them. A non-null trace pointer
 * makes both paths print lines on stderr.
 */
#include "platform/gtk/choosers.hpp"

#include <memory>
#include <string>
#include <vector>

#include "host/bridge_script.hpp"
#include "host/context_menu.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace quib::gtk {

namespace {

// Separators are checked first; stock actions not listed here fall to Other.
MenuEntryKind kind_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item) != FALSE) return MenuEntryKind::Separator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return MenuEntryKind::Edit;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return MenuEntryKind::Spelling;
    default:
      return MenuEntryKind::Other;
  }
}

// Names for the trace line of automation builds, which tests read to see the menu.
const char* trace_name(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item) != FALSE) return "|";
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return "copy";
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return "cut";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return "paste";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return "paste-as-plain-text";
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return "delete";
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return "select-all";
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
      return "input-methods";
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
      return "unicode";
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return "insert-emoji";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return "go-back";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return "go-forward";
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return "stop";
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return "reload";
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return "inspect-element";
    default:
      return "other";
  }
}

// Names joined by single spaces, e.g. copy, a separator and paste give "copy | paste".
std::string trace_line(const std::vector<WebKitContextMenuItem*>& items) {
  std::string line;
  for (auto* item : items) {
    if (!line.empty()) line += ' ';
    line += trace_name(item);
  }
  return line;
}

// One chooser from the engine's request to the user's answer.
struct ChooserRun {
  // Holds a reference to the request and to the dialog until the dialog answers.
  GObjectPtr<WebKitFileChooserRequest> request;
  GObjectPtr<GtkFileChooserNative> dialog;
};

void on_chooser_response(GtkNativeDialog*, gint response, gpointer data) {
  guarded_void([&] {
    // Taking ownership here frees the run, with its request and dialog references, on every path
    // out of this callback.
    std::unique_ptr<ChooserRun> run(static_cast<ChooserRun*>(data));
    // Any answer other than accept, such as cancel or closing the dialog, cancels the request.
    if (response != GTK_RESPONSE_ACCEPT) {
      webkit_file_chooser_request_cancel(run->request.get());
      return;
    }
    // The list and its strings belong to this callback; paths only points into them, so they are
    // freed after the engine has been handed the paths.
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(run->dialog.get()));
    std::vector<const gchar*> paths;
    for (GSList* it = names; it != nullptr; it = it->next) {
      paths.push_back(static_cast<const gchar*>(it->data));
    }
    // The engine takes a NULL-terminated array, so a size of 1 means nothing was chosen.
    paths.push_back(nullptr);
    if (paths.size() > 1) {
      // A chosen folder is handed over as it is: the engine lists its files
      // (and their paths relative to it) for an input that asks for a folder.
      webkit_file_chooser_request_select_files(run->request.get(), paths.data());
    } else {
      // An accepted dialog with no selection is treated as a cancel.
      webkit_file_chooser_request_cancel(run->request.get());
    }
    g_slist_free_full(names, g_free);
  });
}

// The input's own list as the chooser's first filter, with "All files" beside
// it. The engine's filter holds only the media types of `accept`, so an input
// that lists extensions would get no filter at all.
bool add_accept_filters(GtkFileChooser* chooser, const ChooserAsk& ask) {
  // False tells the caller to fall back to the engine's own filter.
  if (ask.patterns.empty() && ask.media_types.empty()) return false;
  GtkFileFilter* accepted = gtk_file_filter_new();
  gtk_file_filter_set_name(accepted, std::string(kAcceptedFilesFilter).c_str());
  for (const auto& pattern : ask.patterns) gtk_file_filter_add_pattern(accepted, pattern.c_str());
  for (const auto& type : ask.media_types) gtk_file_filter_add_mime_type(accepted, type.c_str());
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, std::string(kAllFilesFilter).c_str());
  gtk_file_filter_add_pattern(all, "*");
  // The chooser takes the floating references.
  gtk_file_chooser_add_filter(chooser, accepted);
  gtk_file_chooser_add_filter(chooser, all);
  // The input's own list is the filter selected when the dialog opens.
  gtk_file_chooser_set_filter(chooser, accepted);
  return true;
}

// What an automation build prints when a file chooser opens, for the tests:
// each filter the chooser offers, by name with its patterns.
void trace_filters(const ChooserAsk& ask) {
  // E.g. pattern "*.txt" and media type "text/plain" give " *.txt text/plain" after the filter
  // name.
  std::string line;
  for (const auto& pattern : ask.patterns) line += " " + pattern;
  for (const auto& type : ask.media_types) line += " " + type;
  g_printerr("quib-read: file chooser filters %s:%s | %s: *\n",
             std::string(kAcceptedFilesFilter).c_str(), line.c_str(),
             std::string(kAllFilesFilter).c_str());
}

void show_chooser(WebKitWebView* view, GObjectPtr<WebKitFileChooserRequest> request,
                  const ChooserAsk& ask, bool trace) {
  const bool folder = ask.folder;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // No parent when the view is not inside a toplevel window.
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request.get()) != FALSE;
  // Folder mode wins over multiple selection, both for the title and the dialog action.
  const char* title = folder ? "Choose a Folder" : multiple ? "Choose Files" : "Choose a File";
  auto dialog = adopt(gtk_file_chooser_native_new(
      title, parent, folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      folder ? "_Choose" : "_Open", "_Cancel"));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  if (folder) {
    // GTK opens on "Recent", where no folder can be chosen: start at home.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog.get()), g_get_home_dir());
  } else {
    // Multiple selection and filters apply only when choosing files, not a folder.
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog.get()), multiple ? TRUE : FALSE);
    if (add_accept_filters(GTK_FILE_CHOOSER(dialog.get()), ask)) {
      if (trace) trace_filters(ask);
    } else {
      // The engine's media type filter is used only when the input's answer listed nothing.
      if (GtkFileFilter* filter =
              webkit_file_chooser_request_get_mime_types_filter(request.get())) {
        gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog.get()), filter);
      }
    }
  }
  // Allocated here and freed in on_chooser_response, which the dialog's "response" signal calls
  // with it.
  auto* run = new ChooserRun{std::move(request), std::move(dialog)};
  g_signal_connect(run->dialog.get(), "response", G_CALLBACK(on_chooser_response), run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(run->dialog.get()));
}

// A chooser request while the host asks the page what the input wanted.
struct ChooserStart {
  GObjectPtr<WebKitFileChooserRequest> request;
  bool trace = false;
};

void on_chooser_kind(GObject* source, GAsyncResult* result, gpointer data) {
  guarded_void([&] {
    // Freed on leaving this callback whatever happens; the request is moved out first.
    std::unique_ptr<ChooserStart> start(static_cast<ChooserStart*>(data));
    auto* view = WEBKIT_WEB_VIEW(source);
    GError* raw_error = nullptr;
    auto value = adopt(webkit_web_view_evaluate_javascript_finish(view, result, &raw_error));
    // Owns any evaluation error so it is freed; a failed or non-string answer leaves the default
    // ChooserAsk and the chooser still opens.
    GErrorPtr error(raw_error);
    ChooserAsk ask;
    if (value && jsc_value_is_string(value.get())) {
      GCharPtr text(jsc_value_to_string(value.get()));
      if (text) ask = parse_chooser_answer(text.get());
    }
    show_chooser(view, std::move(start->request), ask, start->trace);
  });
}

}  // namespace

gboolean filter_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                             WebKitHitTestResult*, gpointer trace) {
  return guarded(
      [&]() -> gboolean {
        GList* items = webkit_context_menu_get_items(menu);
        std::vector<WebKitContextMenuItem*> all;
        std::vector<MenuEntryKind> kinds;
        for (GList* it = items; it != nullptr; it = it->next) {
          auto* item = static_cast<WebKitContextMenuItem*>(it->data);
          all.push_back(item);
          kinds.push_back(kind_of(item));
        }
        const auto kept = kept_menu_entries(kinds);
        // Rebuilt from the kept items: removing from the list while walking it is not allowed.
        std::vector<WebKitContextMenuItem*> keep;
        for (const auto index : kept) {
          // Referenced before remove_all drops the menu's own references, so the kept items
          // survive it; the extra reference is released after each is appended.
          keep.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(all[index])));
        }
        if (trace != nullptr) {
          g_printerr("quib-read: context menu offered %s; kept %s\n", trace_line(all).c_str(),
                     trace_line(keep).c_str());
        }
        webkit_context_menu_remove_all(menu);
        for (auto* item : keep) {
          webkit_context_menu_append(menu, item);
          g_object_unref(item);
        }
        return keep.empty() ? TRUE : FALSE;
      },
      TRUE);
}

// Returning TRUE claims the request so WebKit shows no chooser of its own; the reference taken
// below keeps it alive until on_chooser_kind passes it on.
gboolean run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer trace) {
  return guarded(
      [&]() -> gboolean {
        const std::string query(kChooserKindQuery);
        const std::string world(kHostScriptWorld);
        auto* start = new ChooserStart{adopt(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request))),
                                       trace != nullptr};
        webkit_web_view_evaluate_javascript(view, query.c_str(), static_cast<gssize>(query.size()),
                                            world.c_str(), nullptr, nullptr, on_chooser_kind,
                                            start);
        return TRUE;
      },
      FALSE);
}

}  // namespace quib::gtk
