/*
 * Splits URL text into scheme, an optional authority (user information, host, port) and the
 * remainder, so origin tests see the same parts the engine does. Empty text, bytes up to space or
 * DEL, and a missing or malformed scheme are refused. A bracketed host without its closing
 * bracket, or followed by anything other than a port, is an authority error. Backslashes count as
 * slashes only for the special schemes, and only their hosts are lower-cased.
 */
#include "host/url.hpp"

#include <algorithm>

namespace quib {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), to_lower);
  return out;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::expected<ParsedUrl, UrlError> parse_url(std::string_view text) {
  if (text.empty()) return std::unexpected(UrlError::Empty);
  // The engine hands over canonical URLs; anything with spaces or control
  // characters did not come from it and is refused rather than repaired.
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return std::unexpected(UrlError::BadCharacter);
  }

  const auto colon = text.find(':');
  // The scheme must start with a letter, so ":x" and "1a:b" give NoScheme.
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) {
    return std::unexpected(UrlError::NoScheme);
  }
  for (char c : text.substr(0, colon)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
      return std::unexpected(UrlError::NoScheme);
    }
  }

  ParsedUrl url;
  url.href = std::string(text);
  url.scheme = lower(text.substr(0, colon));
  std::string_view after = text.substr(colon + 1);
  const bool special = is_special_scheme(url.scheme);
  auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };

  if (after.size() < 2 || !is_slash(after[0]) || !is_slash(after[1])) {
    url.rest = std::string(after);
    return url;
  }

  after.remove_prefix(2);
  std::size_t end = 0;
  while (end < after.size() && !is_slash(after[end]) && after[end] != '?' && after[end] != '#') {
    ++end;
  }
  std::string_view authority = after.substr(0, end);
  url.rest = std::string(after.substr(end));
  url.has_authority = true;

  // The last '@' separates user information: "a@b@h" gives userinfo "a@b" and host "h".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    url.userinfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }

  std::string_view host = authority;
  // An IPv6 literal keeps its brackets, and colons inside it are not taken as a port.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected(UrlError::BadAuthority);
    host = authority.substr(0, close + 1);
    const auto tail = authority.substr(close + 1);
    if (!tail.empty()) {
      if (tail.front() != ':') return std::unexpected(UrlError::BadAuthority);
      url.port = std::string(tail.substr(1));
    }
  } else if (const auto port_colon = authority.find(':'); port_colon != std::string_view::npos) {
    host = authority.substr(0, port_colon);
    url.port = std::string(authority.substr(port_colon + 1));
  }
  url.host = special ? lower(host) : std::string(host);
  return url;
}

}  // namespace quib
