#pragma once

#include <string_view>

namespace quib {

// The media type an asset is served with, chosen by its file extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace quib
