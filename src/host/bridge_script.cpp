/*
 * Holds the scripts the host injects into its pages and the parsers for what they send back. Three
 * scripts are fixed texts: the bridge that publishes `__KAVRA_HOST__.invoke`, the start-up trace
 * and the file-chooser probe. The chrome boot call and the download event are built at run time,
 * with every host-supplied string passed through json_string_literal so that it lands as a
 * literal. parse_chooser_answer reads the probe's answer into a folder flag, case-free extension
 * patterns and media types.
 */
#include "host/bridge_script.hpp"

#include "host/commands.hpp"

namespace quib {

// With product name "Quib Read", this appends "\n;kavraBootTitlebar(\"Quib Read\");\n" after the
// chrome script.
std::string chrome_script(std::string_view titlebar_js, std::string_view product_name) {
  std::string script(titlebar_js);
  script += "\n;kavraBootTitlebar(";
  script += json_string_literal(product_name);
  script += ");\n";
  return script;
}

std::string_view host_bridge_script() {
  // The guard mirrors is_app_origin. Errors reach the page as plain strings,
  // the form the interface expects from host commands.
  static constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window.top !== window) return;
  let url;
  try {
    url = new URL(window.location.href);
  } catch {
    return;
  }
  const local =
    (url.protocol === 'kavra:' && url.hostname === 'localhost') ||
    ((url.protocol === 'http:' || url.protocol === 'https:') && url.hostname === 'kavra.localhost');
  if (!local || url.port !== '' || url.username !== '' || url.password !== '') return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.kavraHost;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const invoke = (command, args) =>
    new Promise((resolve) => resolve(post({ command: String(command), args: args === undefined ? {} : args })))
      .catch((error) => Promise.reject(error instanceof Error ? error.message : String(error)));
  Object.defineProperty(window, '__KAVRA_HOST__', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";
  return kScript;
}

// The script posts at most once, on the first "kavra-titlebar-ready" event. Where the trace
// handler is not registered, it does nothing.
std::string_view startup_trace_script() {
  static constexpr std::string_view kScript = R"JS((() => {
  if (window.top !== window) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.kavraTrace;
  if (!channel) return;
  window.addEventListener('kavra-titlebar-ready', () => channel.postMessage('kavra-titlebar-ready'), { once: true });
})();
)JS";
  return kScript;
}

// Until a file input is clicked, the answer is "files" with an empty accept list. Line breaks in
// `accept` become spaces, so the answer has exactly one line break, which parse_chooser_answer
// splits on.
std::string_view chooser_probe_script() {
  static constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window.top !== window) return;
  let kind = 'files';
  let accept = '';
  // Capture phase on the window: runs before the input's activation opens
  // the chooser, whether the user clicked it or the page called click().
  window.addEventListener('click', (event) => {
    const target = event.target;
    if (target instanceof HTMLInputElement && target.type === 'file') {
      kind = target.webkitdirectory ? 'folder' : 'files';
      accept = target.getAttribute('accept') || '';
    }
  }, true);
  globalThis.kavraChooserKind = () => kind + '\n' + accept.replace(/[\r\n]/g, ' ');
})();
)JS";
  return kScript;
}

// For example, a cancelled download of "blob:x" dispatches a detail of
// {"url":"blob:x","outcome":"cancelled"}. Only the outcome's own extra field, path or message, is
// added.
std::string download_settled_script(const DownloadOutcome& outcome) {
  std::string detail = "{\"url\":" + json_string_literal(outcome.url) + ",\"outcome\":";
  switch (outcome.kind) {
    case DownloadOutcome::Kind::Saved:
      detail += "\"saved\",\"path\":" + json_string_literal(outcome.path);
      break;
    case DownloadOutcome::Kind::Cancelled:
      detail += "\"cancelled\"";
      break;
    case DownloadOutcome::Kind::Failed:
      detail += "\"failed\",\"message\":" + json_string_literal(outcome.message);
      break;
  }
  detail += "}";
  return "window.dispatchEvent(new CustomEvent(" + json_string_literal(kDownloadSettledEvent) +
         ", { detail: " + detail + " }))";
}

namespace {

// A text made only of whitespace gives an empty view.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool token_chars(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!ascii_alnum(c) && c != '.' && c != '+' && c != '-' && c != '_') return false;
  }
  return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Only a first line that trims to exactly "folder" asks for a folder; anything else asks for
// files. Without a line break there is no accept list, so no filters are produced. The rest of the
// answer is split on commas, and each piece is trimmed.
ChooserAsk parse_chooser_answer(std::string_view answer) {
  ChooserAsk ask;
  const auto newline = answer.find('\n');
  ask.folder = trim(answer.substr(0, newline)) == "folder";
  if (newline == std::string_view::npos) return ask;
  std::string_view rest = answer.substr(newline + 1);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view token = trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    // Only letters and digits may follow the dot. ".tar.gz" and a bare "." are therefore dropped.
    // Digits stay as they are, so ".mp3" gives "*.[mM][pP]3".
    if (token.size() > 1 && token.front() == '.') {
      const std::string_view ext = token.substr(1);
      bool plain = true;
      for (const char c : ext) plain = plain && ascii_alnum(c);
      if (!plain) continue;
      // GTK 3 matches patterns with letter case: each letter gets both cases.
      std::string pattern = "*.";
      for (const char c : ext) {
        if (lower(c) == upper(c)) {
          pattern += c;
        } else {
          pattern += '[';
          pattern += lower(c);
          pattern += upper(c);
          pattern += ']';
        }
      }
      ask.patterns.push_back(std::move(pattern));
    } else if (const auto slash = token.find('/'); slash != std::string_view::npos) {
      const std::string_view type = token.substr(0, slash);
      const std::string_view sub = token.substr(slash + 1);
      if (token_chars(type) && (sub == "*" || token_chars(sub)))
        ask.media_types.emplace_back(token);
    }
  }
  return ask;
}

}  // namespace quib
