/*
 * Judges a table of URLs with two predicates: whether a URL is the application origin, and whether
 * it is a local navigation target, which also admits the asset origin and blob URLs minted by the
 * app origin. A separate test pins how parse_url splits scheme, userinfo, host, port and the rest,
 * and which error each malformed input gives.
 */
#include "host/origin.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// A true app_origin always comes with a true local_navigation in the table; the reverse does not
// hold for the asset and blob entries.
struct OriginCase {
  std::string url;
  bool app_origin;
  bool local_navigation;
};

// Every URL is judged by both tests; the table says what each must answer.
const OriginCase kCases[] = {
    // The application origin in its three forms.
    {"kavra://localhost/index.html", true, true},
    {"kavra://localhost/index.html?kavra-window=abc#x", true, true},
    {"kavra://localhost", true, true},
    {"http://kavra.localhost/index.html", true, true},
    {"https://kavra.localhost/assets/app.js", true, true},
    // Scheme case is not significant; special-scheme hosts are lower-cased as the engine does.
    {"KAVRA://localhost/index.html", true, true},
    {"HTTPS://KAVRA.LOCALHOST/index.html", true, true},
    // A custom-scheme host is opaque to the engine: another spelling is another origin.
    {"kavra://LOCALHOST/index.html", false, false},
    {"kavra://Localhost/", false, false},
    // Ports, user information and other hosts.
    {"kavra://localhost:80/index.html", false, false},
    {"kavra://localhost:/index.html", false, false},
    {"http://kavra.localhost:8080/", false, false},
    {"https://kavra.localhost:443/", false, false},
    {"kavra://user@localhost/", false, false},
    {"kavra://user:pw@localhost/", false, false},
    {"http://kavra.localhost@evil.example/", false, false},
    {"http://evil.example@kavra.localhost/", false, false},
    {"http://evil.example\\@kavra.localhost/", false, false},
    {"kavra://localhost.evil.example/", false, false},
    {"kavra://evil.example/", false, false},
    {"http://localhost/", false, false},
    {"https://localhost/", false, false},
    {"http://kavra.localhost.evil.example/", false, false},
    {"http://sub.kavra.localhost/", false, false},
    {"ws://kavra.localhost/", false, false},
    {"kavra:/localhost/index.html", false, false},
    {"kavra:localhost/index.html", false, false},
    // The asset origin: a navigation target, never the application.
    {"asset://localhost/book.pdf", false, true},
    {"http://asset.localhost/book.pdf", false, true},
    {"https://asset.localhost/", false, true},
    {"asset://localhost:1/", false, false},
    {"asset://other/", false, false},
    {"http://asset.localhost:8080/", false, false},
    // Blob URLs minted by the application origin, in each form.
    {"blob:kavra://localhost/6f1c2a0e-0000-4000-8000-000000000000", false, true},
    {"blob:http://kavra.localhost/6f1c2a0e-0000-4000-8000-000000000000", false, true},
    {"blob:https://kavra.localhost/6f1c2a0e-0000-4000-8000-000000000000", false, true},
    {"blob:kavra://localhost:1/id", false, false},
    {"blob:kavra://localhost", false, false},
    {"blob:https://evil.example/id", false, false},
    {"blob:https://kavra.localhost.evil.example/id", false, false},
    {"blob:null/6f1c2a0e", false, false},
    {"blob://kavra://localhost/id", false, false},
    {"blob:asset://localhost/id", false, false},
    // Everything else.
    {"https://example.com/", false, false},
    {"http://example.com/kavra://localhost/", false, false},
    {"file:///etc/passwd", false, false},
    {"file://localhost/etc/passwd", false, false},
    {"about:blank", false, false},
    {"data:text/html,<p>x</p>", false, false},
    {"javascript:alert(1)", false, false},
    {"ipc://localhost/", false, false},
    {"", false, false},
    {"localhost/index.html", false, false},
    {" kavra://localhost/", false, false},
    {"kavra://localhost/a b", false, false},
};

// The rules the table pins: the scheme is case-insensitive; http and https hosts are lower-cased,
// but the custom scheme's host must be exactly "localhost"; any port, even an empty or default
// one, and any userinfo reject; a blob URL must wrap an app-origin URL with a path; a leading
// space or a space in the path rejects.
TEST(Origin, TableOfUrls) {
  for (const auto& c : kCases) {
    EXPECT_EQ(quib::is_app_origin_text(c.url), c.app_origin) << "is_app_origin(" << c.url << ")";
    EXPECT_EQ(quib::is_local_navigation_text(c.url), c.local_navigation)
        << "is_local_navigation(" << c.url << ")";
  }
}

// Scheme and a special-scheme host come back lower-cased while userinfo keeps its case, and the
// port stays text. A blob URL has no authority of its own, so everything after "blob:" lands in
// rest.
TEST(Url, SplitsAuthority) {
  const auto url = quib::parse_url("HTTP://User:Pw@Kavra.Localhost:8080/a/b?q=1#f");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->userinfo, "User:Pw");
  EXPECT_EQ(url->host, "kavra.localhost");
  EXPECT_EQ(url->port, "8080");
  EXPECT_EQ(url->rest, "/a/b?q=1#f");

  const auto blob = quib::parse_url("blob:kavra://localhost/id");
  ASSERT_TRUE(blob.has_value());
  EXPECT_EQ(blob->scheme, "blob");
  EXPECT_FALSE(blob->has_authority);
  EXPECT_EQ(blob->rest, "kavra://localhost/id");

  // An input with spaces and no colon reports BadCharacter, not NoScheme; a leading digit is not a
  // scheme, and an unclosed bracket in the host is a bad authority.
  EXPECT_EQ(quib::parse_url("no scheme here").error(), quib::UrlError::BadCharacter);
  EXPECT_EQ(quib::parse_url("1http://x/").error(), quib::UrlError::NoScheme);
  EXPECT_EQ(quib::parse_url("http://[::1/").error(), quib::UrlError::BadAuthority);
}

}  // namespace
