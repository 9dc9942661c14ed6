/*
 * Decides whether a parsed URL belongs to the application's own origins. The shared origin test
 * needs an authority with no user information and no port, then compares the host for the custom
 * scheme or for http and https. The navigation test also admits the asset origin and blob URLs
 * minted by the application origin. The text variants parse first and count a parse failure as not
 * local.
 */
#include "host/origin.hpp"

#include <array>

namespace quib {

namespace {

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

bool is_plain_origin_on(const ParsedUrl& url, std::string_view custom_scheme,
                        std::string_view http_host) {
  if (!url.has_authority || url.userinfo || url.port) return false;
  if (url.scheme == custom_scheme) return url.host == kAppHost;
  return is_web_scheme(url.scheme) && url.host == http_host;
}

}  // namespace

bool is_app_origin(const ParsedUrl& url) {
  return is_plain_origin_on(url, kAppScheme, kAppHttpHost);
}

bool is_local_navigation(const ParsedUrl& url) {
  if (is_app_origin(url) || is_plain_origin_on(url, kAssetScheme, kAssetHttpHost)) return true;
  // A blob URL has no "//" after its scheme, so the parser leaves the minting origin at the start
  // of rest.
  if (url.scheme != "blob" || url.has_authority) return false;
  // The engine writes a blob URL as "blob:" + the minting origin + "/" + id.
  static constexpr std::array<std::string_view, 3> kAppOriginForms = {
      "kavra://localhost/", "http://kavra.localhost/", "https://kavra.localhost/"};
  const std::string_view rest = url.rest;
  for (const auto form : kAppOriginForms) {
    // Each form ends in a slash, so a longer host such as "kavra.localhostx" does not match; the
    // comparison is exact text.
    if (rest.starts_with(form)) return true;
  }
  return false;
}

bool is_app_origin_text(std::string_view url) {
  const auto parsed = parse_url(url);
  return parsed && is_app_origin(*parsed);
}

bool is_local_navigation_text(std::string_view url) {
  const auto parsed = parse_url(url);
  return parsed && is_local_navigation(*parsed);
}

}  // namespace quib
