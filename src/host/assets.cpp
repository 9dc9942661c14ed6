/*
 * Serves the embedded interface files. A request path is percent-decoded, looked up by binary
 * search in the path-sorted entry table, and Brotli-decoded from the shared blob into a buffer of
 * the entry's recorded size. The result carries the file's MIME type, plus the policy header for
 * HTML. A bad path or a missing entry becomes a plain-text 404, and a decoding failure becomes a
 * plain-text 500 carrying the decoder message.
 */
#include "host/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "host/mime.hpp"

namespace quib {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

AssetResponse plain_error(int status, std::string text) {
  return AssetResponse{
      .status = status, .mime = "text/plain", .body = std::move(text), .headers = {}};
}

}  // namespace

std::expected<std::string, std::string> brotli_decompress(std::span<const unsigned char> input,
                                                          std::size_t expected_size) {
  // The buffer has exactly the recorded size. `written` passes that capacity in and gets the
  // decoded count back, so a shorter output is caught by the size check below.
  std::string out(expected_size, '\0');
  std::size_t written = expected_size;
  const auto result = BrotliDecoderDecompress(input.size(), input.data(), &written,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS) {
    return std::unexpected(std::string("the embedded asset is damaged (Brotli decoding failed)"));
  }
  if (written != expected_size) {
    return std::unexpected(std::string("the embedded asset has the wrong size after decoding"));
  }
  return out;
}

std::optional<std::string> decode_request_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%') {
      // An escape needs two more characters. "%4" at the end (i = 0, size 2) is refused, and "%41"
      // (size 3) decodes to 'A'.
      if (i + 2 >= path.size()) return std::nullopt;
      const int high = hex_value(path[i + 1]);
      const int low = hex_value(path[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // Decoding is done once, so "%252F" becomes "%2F", not "/".
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // This refuses NUL whether it was written literally or as "%00".
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

AssetTable::AssetTable(std::span<const embedded::Entry> entries, const unsigned char* blob,
                       std::string csp)
    : entries_(entries), blob_(blob), csp_(std::move(csp)) {}

const embedded::Entry* AssetTable::find(std::string_view path) const {
  // This relies on the entries being sorted by path. The match check turns a near miss from
  // lower_bound into "not found".
  const auto it = std::ranges::lower_bound(entries_, path, {}, &embedded::Entry::path);
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::expected<std::string, std::string> AssetTable::read(const embedded::Entry& entry) const {
  return brotli_decompress({blob_ + entry.offset, entry.stored_size}, entry.size);
}

AssetResponse AssetTable::serve(std::string_view request_path) const {
  const auto path = decode_request_path(request_path);
  // A malformed path gets the same 404 as an unknown one.
  const auto* entry = path ? find(*path) : nullptr;
  if (entry == nullptr) return plain_error(404, "Not found");
  auto body = read(*entry);
  if (!body) return plain_error(500, body.error());

  AssetResponse response{.status = 200,
                         .mime = std::string(mime_type_for(entry->path)),
                         .body = std::move(*body),
                         .headers = {}};
  if (response.mime == "text/html") {
    response.headers.emplace_back("Content-Security-Policy", csp_);
  }
  return response;
}

// This sums the compressed sizes in the blob, not the decoded sizes.
std::size_t AssetTable::compressed_bytes() const {
  std::size_t total = 0;
  for (const auto& entry : entries_) total += entry.stored_size;
  return total;
}

}  // namespace quib
