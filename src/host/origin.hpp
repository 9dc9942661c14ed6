#pragma once

#include <string_view>

#include "host/url.hpp"

namespace quib {

// The fixed names of the application's local origins.
inline constexpr std::string_view kAppScheme = "kavra";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppHttpHost = "kavra.localhost";
inline constexpr std::string_view kAssetScheme = "asset";
inline constexpr std::string_view kAssetHttpHost = "asset.localhost";
inline constexpr std::string_view kAppOrigin = "kavra://localhost";

// The custom scheme with host "localhost", or http(s) with the reserved
// application host name; no port, no user information, nothing else.
bool is_app_origin(const ParsedUrl& url);

// The application origin, the asset origin, or a blob URL minted by the
// application origin in any of its three forms.
bool is_local_navigation(const ParsedUrl& url);

// Convenience for URLs handed over as text: text that does not parse is not local.
bool is_app_origin_text(std::string_view url);
bool is_local_navigation_text(std::string_view url);

}  // namespace quib
