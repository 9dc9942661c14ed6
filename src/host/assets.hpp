#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/embedded.hpp"

namespace quib {

struct AssetResponse {
  int status = 200;
  std::string mime;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

std::expected<std::string, std::string> brotli_decompress(std::span<const unsigned char> input,
                                                          std::size_t expected_size);

// Decodes %XX escapes of a request path; nullopt for malformed escapes or NUL.
std::optional<std::string> decode_request_path(std::string_view path);

class AssetTable {
 public:
  AssetTable(std::span<const embedded::Entry> entries, const unsigned char* blob, std::string csp);

  const embedded::Entry* find(std::string_view path) const;
  std::expected<std::string, std::string> read(const embedded::Entry& entry) const;

  // Serves one request path (without query or fragment). Unknown paths are
  // 404: a missing chunk must fail loudly, not come back as the page.
  AssetResponse serve(std::string_view request_path) const;

  std::span<const embedded::Entry> entries() const { return entries_; }
  std::size_t compressed_bytes() const;
  const std::string& csp() const { return csp_; }

 private:
  std::span<const embedded::Entry> entries_;
  const unsigned char* blob_;
  std::string csp_;
};

// The resource text of the given name, or an empty view when absent.
std::string_view embedded_resource(std::string_view name);

// The policy text as the build read it from config/csp.txt, trimmed.
std::string embedded_csp();

AssetTable embedded_asset_table();

}  // namespace quib
