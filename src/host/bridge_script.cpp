#include "host/bridge_script.hpp"

#include "host/commands.hpp"

namespace quib {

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

std::string_view chooser_probe_script() {
  static constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window.top !== window) return;
  let kind = 'files';
  // Capture phase on the window: runs before the input's activation opens
  // the chooser, whether the user clicked it or the page called click().
  window.addEventListener('click', (event) => {
    const target = event.target;
    if (target instanceof HTMLInputElement && target.type === 'file') {
      kind = target.webkitdirectory ? 'folder' : 'files';
    }
  }, true);
  globalThis.kavraChooserKind = () => kind;
})();
)JS";
  return kScript;
}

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

}  // namespace quib
