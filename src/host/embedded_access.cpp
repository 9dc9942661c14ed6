/*
 * Gives access to the embedded files. Host resources are found by a linear scan and returned as
 * their stored bytes, without decompression. The policy is the "csp" resource, trimmed. The asset
 * table combines the asset index, the shared blob and that policy.
 */
#include "host/assets.hpp"

namespace quib {

namespace {

// Only spaces, CR and LF are stripped; tabs are kept.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  while (!text.empty() && (text.front() == '\n' || text.front() == '\r' || text.front() == ' ')) {
    text.remove_prefix(1);
  }
  return text;
}

}  // namespace

// An absent "csp" resource therefore yields an empty policy.
std::string_view embedded_resource(std::string_view name) {
  for (const auto& entry : embedded::resources()) {
    if (entry.path == name) {
      return {reinterpret_cast<const char*>(embedded::blob() + entry.offset), entry.stored_size};
    }
  }
  return {};
}

std::string embedded_csp() { return std::string(trim(embedded_resource("csp"))); }

AssetTable embedded_asset_table() {
  return AssetTable(embedded::assets(), embedded::blob(), embedded_csp());
}

}  // namespace quib
