/*
 * Checks the embedded asset table against the built dist folder and the policy file. It covers
 * file contents after decompression, served status, types and headers, and 404 handling for
 * malformed paths. It also checks the policy in config, in the page's meta element and in the HTML
 * response header, the chrome resources, and decompression errors.
 */
#include "host/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "host/mime.hpp"

namespace fs = std::filesystem;

namespace {

// Source tree root, fixed when the tests are built.
const fs::path kSource = QUIB_SOURCE_DIR;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decodes in one left-to-right pass, so "&amp;quot;" becomes "&quot;" and is not decoded a second
// time.
std::string decode_attribute(std::string_view text) {
  const std::pair<std::string_view, char> entities[] = {{"&quot;", '"'},  {"&#39;", '\''},
                                                        {"&#x27;", '\''}, {"&lt;", '<'},
                                                        {"&gt;", '>'},    {"&amp;", '&'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool matched = false;
    for (const auto& [entity, plain] : entities) {
      if (text.substr(i).starts_with(entity)) {
        out.push_back(plain);
        i += entity.size();
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(text[i++]);
  }
  return out;
}

// The content of the page's Content-Security-Policy meta element.
std::string meta_csp(const std::string& html) {
  // Finds the first content attribute after the http-equiv marker and returns it decoded, or empty
  // when the page has no such meta element.
  const auto meta = html.find("http-equiv=\"Content-Security-Policy\"");
  if (meta == std::string::npos) return {};
  const auto content = html.find("content=\"", meta);
  const auto end = html.find('"', content + 9);
  return decode_attribute(html.substr(content + 9, end - content - 9));
}

TEST(Assets, EveryBuiltFileIsEmbeddedAndRoundTripsThroughBrotli) {
  const auto table = quib::embedded_asset_table();
  std::set<std::string> on_disk;
  for (const auto& item : fs::recursive_directory_iterator(kSource / "dist")) {
    if (item.is_regular_file()) {
      // Keys mirror the table's paths: dist/assets/a.js becomes "/assets/a.js", with forward
      // slashes on every platform.
      std::string key = "/";
      key += fs::relative(item.path(), kSource / "dist").generic_string();
      on_disk.insert(std::move(key));
    }
  }
  std::set<std::string> embedded;
  for (const auto& entry : table.entries()) embedded.emplace(entry.path);
  // The sets must match exactly, so a stale or extra embedded file fails here before any content
  // is compared.
  ASSERT_EQ(embedded, on_disk) << "the executable is out of date with dist/";

  for (const auto& entry : table.entries()) {
    const auto bytes = table.read(entry);
    ASSERT_TRUE(bytes.has_value()) << entry.path << ": " << bytes.error();
    // The leading slash is stripped so the path joins under dist rather than replacing it.
    EXPECT_EQ(*bytes, read_file(kSource / "dist" / fs::path(std::string(entry.path.substr(1)))))
        << entry.path;
    // The stored form may exceed the original by at most 16 bytes.
    EXPECT_LE(entry.stored_size, entry.size + 16) << entry.path;
  }
  EXPECT_GT(table.compressed_bytes(), 0U);
}

TEST(Assets, ServesKnownPathsWithTheirTypeAndUnknownOnesAs404) {
  const auto table = quib::embedded_asset_table();
  const auto page = table.serve("/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.mime, "text/html");
  EXPECT_EQ(page.body, read_file(kSource / "dist/index.html"));

  for (const auto& entry : table.entries()) {
    const auto response = table.serve(entry.path);
    EXPECT_EQ(response.status, 200) << entry.path;
    EXPECT_EQ(response.mime, quib::mime_type_for(entry.path)) << entry.path;
    const bool html = response.mime == "text/html";
    // HTML responses carry exactly one extra header and every other type none.
    EXPECT_EQ(response.headers.size(), html ? 1U : 0U) << entry.path;
  }

  // Never a fallback to the page: a missing chunk must fail as itself.
  for (const std::string missing :
       {"/", "", "/missing.js", "/index.htm", "/INDEX.HTML", "/assets/", "/assets", "index.html",
        "/index.html/", "//index.html", "/./index.html", "/assets/../index.html", "/%zz",
        "/index.html%00", "/%"}) {
    // Covers empty, directory, case-changed, dot-segment and malformed escape paths; each must
    // give a bare 404 with no headers.
    const auto response = table.serve(missing);
    EXPECT_EQ(response.status, 404) << missing;
    EXPECT_EQ(response.body, "Not found") << missing;
    EXPECT_TRUE(response.headers.empty()) << missing;
  }
  // Escapes are decoded before the lookup.
  EXPECT_EQ(table.serve("/index%2Ehtml").status, 200);
}

TEST(Assets, HtmlCarriesTheSamePolicyAsConfigAndThePageMeta) {
  auto expected = read_file(kSource / "config/csp.txt");
  // Trailing line endings are stripped from the file before comparing.
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
    expected.pop_back();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(quib::embedded_csp(), expected);
  EXPECT_EQ(meta_csp(read_file(kSource / "dist/index.html")), expected);

  const auto page = quib::embedded_asset_table().serve("/index.html");
  ASSERT_EQ(page.headers.size(), 1U);
  EXPECT_EQ(page.headers[0].first, "Content-Security-Policy");
  EXPECT_EQ(page.headers[0].second, expected);
}

TEST(Assets, ChromeResourcesAreEmbeddedAsWritten) {
  // Each resource must match its source file byte for byte, and an unknown name gives an empty
  // result.
  EXPECT_EQ(quib::embedded_resource("chrome.js"), read_file(kSource / "src/chrome/titlebar.js"));
  EXPECT_EQ(quib::embedded_resource("chrome.css"), read_file(kSource / "src/chrome/titlebar.css"));
  EXPECT_TRUE(quib::embedded_resource("nothing").empty());
}

TEST(Assets, DamagedDataIsAnErrorNotGarbage) {
  const unsigned char junk[] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x11};
  // Data that does not decode fails instead of yielding partial output.
  EXPECT_FALSE(quib::brotli_decompress(junk, 10).has_value());
  // An empty Brotli stream decodes to nothing, which is not the promised size.
  const unsigned char empty_stream[] = {0x06};
  EXPECT_TRUE(quib::brotli_decompress(empty_stream, 0).has_value());
  // The declared size is part of success: the same stream passes with 0 and fails with 5.
  EXPECT_FALSE(quib::brotli_decompress(empty_stream, 5).has_value());
}

TEST(Mime, TypesByExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-abc.js", "text/javascript"},
      {"/assets/worker.mjs", "text/javascript"},
      {"/assets/index.css", "text/css"},
      {"/data.json", "application/json"},
      {"/archive/libarchive.wasm", "application/wasm"},
      {"/brand/icon.svg", "image/svg+xml"},
      {"/brand/icon-64.png", "image/png"},
      {"/a.jpg", "image/jpeg"},
      {"/a.JPEG", "image/jpeg"},
      {"/a.gif", "image/gif"},
      {"/a.webp", "image/webp"},
      {"/favicon.ico", "image/x-icon"},
      {"/fonts/inter.woff", "font/woff"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/pdf/standard_fonts/LiberationSans-Regular.ttf", "font/ttf"},
      {"/a.otf", "font/otf"},
      {"/pdf/standard_fonts/FoxitDingbats.pfb", "application/octet-stream"},
      {"/pdf/cmaps/78-EUC-H.bcmap", "application/octet-stream"},
      {"/licenses/pdfjs.txt", "text/plain"},
      {"/assets/index.js.map", "application/json"},
      {"/licenses/LICENSE", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  // The cases show extensions matched without case, .map as JSON, and a path with no extension in
  // its last segment, such as "/dir.js/file" or a dot file, falling back to octet-stream.
  for (const auto& [path, type] : cases) EXPECT_EQ(quib::mime_type_for(path), type) << path;
}

}  // namespace
