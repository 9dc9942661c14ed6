#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quib {

// The script message handler the bridge posts to.
inline constexpr std::string_view kHostMessageHandler = "kavraHost";
// Automation builds only: reports "kavra-titlebar-ready" for start-up timing.
inline constexpr std::string_view kTraceMessageHandler = "kavraTrace";

// The desktop chrome script followed by its boot call with the product name
// as a JSON string literal.
std::string chrome_script(std::string_view titlebar_js, std::string_view product_name);

// Publishes window.__KAVRA_HOST__ in the top frame of application-origin
// pages. The host checks the caller again on every call.
std::string_view host_bridge_script();

std::string_view startup_trace_script();

// The host's own script world: the page cannot see or change what runs there.
inline constexpr std::string_view kHostScriptWorld = "kavra-host";

// Runs in the host's script world of every local page and remembers what the
// last activated file input asked for. The engine's file-chooser request does
// not say whether the input wants a folder, and keeps only the media types of
// its `accept` list (not the file extensions), so the host asks this script.
std::string_view chooser_probe_script();
// Evaluated in the host's world when a chooser opens: "folder" or "files",
// a line break, and the input's `accept` attribute.
inline constexpr std::string_view kChooserKindQuery = "kavraChooserKind()";

// What a file input asked of the chooser, read from the probe's answer.
struct ChooserAsk {
  bool folder = false;
  // Shell patterns for the extensions of `accept`, letter case ignored
  // (".epub" gives "*.[eE][pP][uU][bB]").
  std::vector<std::string> patterns;
  // Media types of `accept` ("application/pdf", "image/*").
  std::vector<std::string> media_types;
};
// Tokens that are neither a plain extension nor a plain media type are left out.
ChooserAsk parse_chooser_answer(std::string_view answer);
// The names of the chooser's filters when the input lists what it accepts.
inline constexpr std::string_view kAcceptedFilesFilter = "Supported books";
inline constexpr std::string_view kAllFilesFilter = "All files";

// How a download the page started ended. A download opens the system's Save
// dialog; the page learns the outcome from the DOM event
// "kavra-download-settled" on its window, whose detail is
// {url, outcome: "saved" | "cancelled" | "failed", path?, message?}, `url`
// being the address the page downloaded (a blob URL of its own).
struct DownloadOutcome {
  enum class Kind { Saved, Cancelled, Failed };
  Kind kind = Kind::Failed;
  std::string url;
  std::string path;     // Saved: where the file now is, for the user to read
  std::string message;  // Failed: the engine's reason, for the log and the page
};
inline constexpr std::string_view kDownloadSettledEvent = "kavra-download-settled";

// The script that dispatches the outcome in the page that started it.
std::string download_settled_script(const DownloadOutcome& outcome);

}  // namespace quib
