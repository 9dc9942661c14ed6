/*
 * Maps a path to a media type by its extension. The text after the last slash is the file name,
 * its last dot-separated suffix is lower-cased, and the suffix is looked up in a fixed table. A
 * suffix not in the table gets the generic byte-stream type.
 */
#include "host/mime.hpp"

#include <array>
#include <string>
#include <utility>

namespace quib {

namespace {

// Searched front to back on each call; each extension appears once, so order does not matter, but
// the declared size must match the entry count.
constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kTypes = {{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"wasm", "application/wasm"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    // PDF.js fetches these as raw bytes; no registered type fits them.
    {"pfb", "application/octet-stream"},
    {"bcmap", "application/octet-stream"},
    {"txt", "text/plain"},
    {"md", "text/markdown"},
    {"xml", "application/xml"},
    {"xhtml", "application/xhtml+xml"},
    {"pdf", "application/pdf"},
}};

constexpr std::string_view kFallback = "application/octet-stream";

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A dot at position 0 is a hidden name such as ".config" with no extension; a trailing dot, as
  // in "notes.", gives an empty suffix that matches nothing and also falls back.
  if (dot == std::string_view::npos || dot == 0) return kFallback;
  // Only ASCII letters are lowered, so "Index.HTML" finds "html".
  std::string ext(name.substr(dot + 1));
  for (auto& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [candidate, type] : kTypes) {
    if (candidate == ext) return type;
  }
  return kFallback;
}

}  // namespace quib
