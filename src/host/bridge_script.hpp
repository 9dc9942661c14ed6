#pragma once

#include <string>
#include <string_view>

namespace quib {

// The script message handler the bridge posts to.
inline constexpr std::string_view kHostMessageHandler = "kavraHost";
// Automation builds only: reports "kavra-titlebar-ready" for start-up timing.
inline constexpr std::string_view kTraceMessageHandler = "kavraTrace";

// The desktop chrome script followed by its boot call with the product name
// as a JSON string literal.
std::string chrome_script(std::string_view titlebar_js, std::string_view product_name);

// Publishes window.__KAVRA_HOST__ in the top frame of application-origin
// pages. The host checks the caller again on every call.
std::string_view host_bridge_script();

std::string_view startup_trace_script();

}  // namespace quib
