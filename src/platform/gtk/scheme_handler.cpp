/*
 * Serves the application's assets to the web engine under the custom scheme. register_app_scheme
 * marks the scheme secure and CORS-enabled, then routes every request to on_request. There,
 * respond() picks the asset or a 404 and the body is wrapped in a GBytes stream with its headers.
 * The table is borrowed, not copied.
 */
#include "platform/gtk/scheme_handler.hpp"

#include <libsoup/soup.h>

#include <string>

#include "host/origin.hpp"
#include "host/url.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace quib::gtk {

namespace {

AssetResponse respond(const AssetTable& assets, WebKitURISchemeRequest* request) {
  // Only kavra://localhost is the application; other hosts on the scheme are not served.
  const auto url = parse_url(webkit_uri_scheme_request_get_uri(request));
  // An unparsable URL or one on another host gets a plain 404 without consulting the table.
  if (!url || !is_app_origin(*url)) {
    return AssetResponse{.status = 404, .mime = "text/plain", .body = "Not found", .headers = {}};
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // An empty path becomes "/", which the table answers with 404 rather than the page.
  return assets.serve(path != nullptr && *path != '\0' ? path : "/");
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  guarded_void([&] {
    const auto& assets = *static_cast<const AssetTable*>(data);
    auto response = respond(assets, request);

    // The body moves to the heap and the GBytes frees it through the callback, so the bytes are
    // not copied again.
    auto* body = new std::string(std::move(response.body));
    auto bytes = GBytesPtr(g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
        body));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    // The stream's length is given up front, taken from the bytes.
    auto reply = adopt(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status),
                                          nullptr);
    webkit_uri_scheme_response_set_content_type(reply.get(), response.mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Content-Type is also sent among the HTTP headers, ahead of any the asset table adds.
    soup_message_headers_append(headers, "Content-Type", response.mime.c_str());
    for (const auto& [name, value] : response.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
  });
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AssetTable& assets) {
  // Copied into a string because the scheme name is passed on as a C string.
  const std::string scheme(kAppScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure: a secure context, so Web Crypto, IndexedDB and workers behave as on https.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  // CORS-enabled: module scripts, module workers and fetch need CORS-capable requests.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The cast only fits the C user-data slot; on_request reads the table back as const.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         const_cast<AssetTable*>(&assets), nullptr);
}

}  // namespace quib::gtk
