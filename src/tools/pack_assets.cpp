// Build-time tool: packs the built interface (Brotli-compressed) and the host's
// text resources into one binary blob, an assembler file that pulls the blob in
// with .incbin, and a C++ index of paths, offsets and sizes.
//
//   quib-pack --dist DIR --out DIR [--resource NAME=FILE]...
//
// Compressed files are cached by content in OUT/brotli-cache, so a rebuild of
// the interface only recompresses the files that changed.

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kQuality = 11;
constexpr int kWindowBits = 24;

struct Input {
  std::string key;  // "/assets/x.js" or a resource name
  fs::path file;
  bool compress = true;
  std::string data;  // stored bytes after processing
  std::size_t size = 0;
  std::string error;
};

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const fs::path& path, const std::string& data) {
  const auto temp = fs::path(path.string() + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  return !ec;
}

std::uint64_t fnv1a(const std::string& data) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : data) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

BrotliEncoderMode mode_for(const std::string& key) {
  const auto dot = key.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : key.substr(dot + 1);
  if (ext == "woff" || ext == "woff2" || ext == "ttf" || ext == "otf") return BROTLI_MODE_FONT;
  if (ext == "html" || ext == "js" || ext == "mjs" || ext == "css" || ext == "json" ||
      ext == "svg" || ext == "txt" || ext == "map" || ext == "md") {
    return BROTLI_MODE_TEXT;
  }
  return BROTLI_MODE_GENERIC;
}

void compress(Input& input, const fs::path& cache_dir) {
  auto raw = read_file(input.file);
  if (!raw) {
    input.error = "cannot read " + input.file.string();
    return;
  }
  input.size = raw->size();
  if (!input.compress) {
    input.data = std::move(*raw);
    return;
  }
  std::ostringstream name;
  name << std::hex << fnv1a(*raw) << '-' << raw->size() << "-q" << kQuality << ".br";
  const auto cached = cache_dir / name.str();
  if (auto hit = read_file(cached)) {
    input.data = std::move(*hit);
    return;
  }
  std::size_t out_size = BrotliEncoderMaxCompressedSize(raw->size());
  if (out_size == 0) out_size = raw->size() + 1024;
  std::string out(out_size, '\0');
  if (!BrotliEncoderCompress(kQuality, kWindowBits, mode_for(input.key), raw->size(),
                             reinterpret_cast<const std::uint8_t*>(raw->data()), &out_size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    input.error = "Brotli compression failed for " + input.file.string();
    return;
  }
  out.resize(out_size);
  write_file(cached, out);  // a missed cache write only costs time next build
  input.data = std::move(out);
}

std::string c_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

int fail(const std::string& message) {
  std::fprintf(stderr, "quib-pack: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<fs::path> dist;
  std::optional<fs::path> out_dir;
  std::vector<Input> resources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return fail("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--dist") {
      dist = value;
    } else if (arg == "--out") {
      out_dir = value;
    } else if (arg == "--resource") {
      const auto eq = value.find('=');
      if (eq == std::string::npos) return fail("--resource wants NAME=FILE, got " + value);
      Input resource;
      resource.key = value.substr(0, eq);
      resource.file = value.substr(eq + 1);
      resource.compress = false;
      resources.push_back(std::move(resource));
    } else {
      return fail("unknown argument " + arg);
    }
  }
  if (!dist || !out_dir)
    return fail("usage: quib-pack --dist DIR --out DIR [--resource NAME=FILE]...");
  if (!fs::is_regular_file(*dist / "index.html")) {
    return fail(dist->string() + " holds no index.html: build the interface first (make ui)");
  }
  for (const auto& resource : resources) {
    if (!fs::is_regular_file(resource.file)) {
      return fail("missing resource " + resource.key + ": " + resource.file.string());
    }
  }

  std::vector<Input> assets;
  for (const auto& item : fs::recursive_directory_iterator(*dist)) {
    if (!item.is_regular_file()) continue;
    const auto relative = fs::relative(item.path(), *dist).generic_string();
    Input asset;
    asset.key = "/";
    asset.key += relative;
    asset.file = item.path();
    assets.push_back(std::move(asset));
  }
  std::ranges::sort(assets, {}, &Input::key);

  const auto cache_dir = *out_dir / "brotli-cache";
  fs::create_directories(cache_dir);

  std::vector<Input*> work;
  for (auto& a : assets) work.push_back(&a);
  for (auto& r : resources) work.push_back(&r);
  std::atomic<std::size_t> next{0};
  const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < work.size(); i = next++) compress(*work[i], cache_dir);
    });
  }
  pool.clear();
  for (const auto* input : work) {
    if (!input->error.empty()) return fail(input->error);
  }

  std::string blob;
  std::ostringstream index;
  index << "// Generated by quib-pack. Do not edit.\n"
        << "#include \"host/embedded.hpp\"\n\n"
        << "extern \"C\" const unsigned char quib_embedded_blob[];\n\n"
        << "namespace quib::embedded {\nnamespace {\n";
  auto emit = [&](const char* name, std::vector<Input>& inputs) {
    index << "constexpr Entry " << name << "[] = {\n";
    if (inputs.empty()) index << "    {\"\", 0, 0, 0},\n";
    for (auto& input : inputs) {
      while (blob.size() % 8 != 0) blob.push_back('\0');
      index << "    {" << c_string(input.key) << ", " << blob.size() << ", " << input.data.size()
            << ", " << input.size << "},\n";
      blob += input.data;
    }
    index << "};\n";
    return inputs.size();
  };
  const auto asset_count = emit("kAssets", assets);
  const auto resource_count = emit("kResources", resources);
  blob.push_back('\0');
  index << "}  // namespace\n\n"
        << "std::span<const Entry> assets() { return {kAssets, " << asset_count << "}; }\n"
        << "std::span<const Entry> resources() { return {kResources, " << resource_count << "}; }\n"
        << "const unsigned char* blob() { return quib_embedded_blob; }\n\n"
        << "}  // namespace quib::embedded\n";

  const auto blob_path = fs::absolute(*out_dir / "embedded.bin");
  std::ostringstream assembly;
  assembly << "/* Generated by quib-pack. Do not edit. */\n"
           << "  .section .rodata.quib_embedded,\"a\",@progbits\n"
           << "  .balign 16\n"
           << "  .globl quib_embedded_blob\n"
           << "  .type quib_embedded_blob, @object\n"
           << "quib_embedded_blob:\n"
           << "  .incbin " << c_string(blob_path.string()) << "\n"
           << "  .size quib_embedded_blob, . - quib_embedded_blob\n"
           << "  .section .note.GNU-stack,\"\",@progbits\n";

  if (!write_file(blob_path, blob) || !write_file(*out_dir / "embedded_index.cpp", index.str()) ||
      !write_file(*out_dir / "embedded_blob.S", assembly.str())) {
    return fail("cannot write the generated files into " + out_dir->string());
  }
  std::size_t compressed = 0;
  for (const auto& a : assets) compressed += a.data.size();
  std::printf("quib-pack: %zu assets, %zu bytes compressed\n", asset_count, compressed);
  return 0;
}
