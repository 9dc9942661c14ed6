#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quib {

// A URL split the way the web engine splits it, enough to decide origins.
// Hosts of the special schemes (http, https, ws, wss, ftp, file) are lower-cased
// as the engine does; hosts of other schemes are kept as written, because the
// engine treats them as opaque and so must the origin tests.
struct ParsedUrl {
  std::string href;    // the text as given
  std::string scheme;  // lower-cased, without ':'
  bool has_authority = false;
  std::optional<std::string> userinfo;
  std::string host;
  std::optional<std::string> port;  // present even when empty ("host:")
  std::string rest;  // path, query and fragment after the authority (or after ':' without one)
};

enum class UrlError { Empty, NoScheme, BadCharacter, BadAuthority };

std::expected<ParsedUrl, UrlError> parse_url(std::string_view text);

bool is_special_scheme(std::string_view scheme);

}  // namespace quib
