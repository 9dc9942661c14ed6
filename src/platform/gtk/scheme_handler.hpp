#pragma once

#include <webkit2/webkit2.h>

#include "host/assets.hpp"

namespace quib::gtk {

// Serves the embedded assets on kavra://localhost. `assets` must outlive the context.
void register_app_scheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace quib::gtk
