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

}  // namespace quib
