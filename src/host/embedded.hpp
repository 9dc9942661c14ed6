#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// The files compiled into the executable. The index and the blob are generated
// at build time (src/tools/pack_assets.cpp) and live in the quib-embedded library.
namespace quib::embedded {

struct Entry {
  std::string_view path;    // "/index.html", "/assets/…" for assets; a short name for resources
  std::size_t offset;       // into blob()
  std::size_t stored_size;  // bytes in the blob
  std::size_t size;         // bytes once decompressed
};

// Interface assets, Brotli-compressed, sorted by path.
std::span<const Entry> assets();
// Host resources stored as they are (the chrome script, its style sheet, the CSP).
std::span<const Entry> resources();
const unsigned char* blob();

}  // namespace quib::embedded
