/*
 * Checks the JavaScript text the host generates for its pages: the titlebar boot call, JSON string
 * literals, the bridge script's guards, the download-settled event and the file-chooser answer
 * parser. Most generators are compared as whole strings, so any change in their output must be
 * mirrored here.
 */
#include "host/bridge_script.hpp"

#include <gtest/gtest.h>

#include <string>

#include "host/commands.hpp"

namespace {

// The call follows a newline and a semicolon, so it stays a separate statement whatever the chrome
// code ends with; quotes, backslashes, newlines and the "<" of a closing script tag are escaped
// inside the literal.
TEST(BridgeScript, BootCallCarriesTheNameAsAJsonStringLiteral) {
  EXPECT_EQ(quib::chrome_script("/* chrome */", "Quib Read"),
            "/* chrome */\n;kavraBootTitlebar(\"Quib Read\");\n");
  EXPECT_EQ(quib::chrome_script("", "a\"b\\c</script>\n"),
            "\n;kavraBootTitlebar(\"a\\\"b\\\\c\\u003c/script>\\n\");\n");
}

TEST(BridgeScript, JsonStringLiterals) {
  const std::pair<std::string, std::string> cases[] = {
      {"note-12", "\"note-12\""},
      {"", "\"\""},
      {"tab\there", "\"tab\\there\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1f", "\"\\u001f\""},
      {"\xe2\x80\xa8 \xe2\x80\xa9", "\"\\u2028 \\u2029\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(quib::json_string_literal(text), literal);
}

TEST(BridgeScript, GuardsOnTheApplicationOriginAndTopFrame) {
  const std::string script(quib::host_bridge_script());
  EXPECT_NE(script.find("window.top !== window"), std::string::npos);
  EXPECT_NE(script.find("url.protocol === 'kavra:' && url.hostname === 'localhost'"),
            std::string::npos);
  EXPECT_NE(script.find("url.hostname === 'kavra.localhost'"), std::string::npos);
  EXPECT_NE(script.find("url.port !== ''"), std::string::npos);
  EXPECT_NE(script.find(std::string("handlers.") + std::string(quib::kHostMessageHandler)),
            std::string::npos);
  EXPECT_NE(script.find("__KAVRA_HOST__"), std::string::npos);
}

}  // namespace

namespace {

// Empty fields are left out: saved adds path, cancelled adds nothing, failed adds message, each
// escaped like the literals above.
TEST(BridgeScript, DownloadOutcomeEventCarriesItsDetailAsJson) {
  using Kind = quib::DownloadOutcome::Kind;
  const std::pair<quib::DownloadOutcome, std::string> cases[] = {
      {{Kind::Saved, "blob:kavra://localhost/1-2", "/home/ana/Backups/q \"1\".kavra", ""},
       R"({"url":"blob:kavra://localhost/1-2","outcome":"saved","path":"/home/ana/Backups/q \"1\".kavra"})"},
      {{Kind::Cancelled, "blob:kavra://localhost/3", "", ""},
       R"({"url":"blob:kavra://localhost/3","outcome":"cancelled"})"},
      {{Kind::Failed, "blob:kavra://localhost/4", "", "No space left </script>\n"},
       R"({"url":"blob:kavra://localhost/4","outcome":"failed","message":"No space left \u003c/script>\n"})"},
  };
  for (const auto& [outcome, detail] : cases) {
    EXPECT_EQ(quib::download_settled_script(outcome),
              "window.dispatchEvent(new CustomEvent(\"kavra-download-settled\", { detail: " +
                  detail + " }))");
  }
}

}  // namespace

namespace {

// Extensions become case-insensitive globs with bracketed letter pairs and digits kept as they
// are; entries containing a slash stay media types.
TEST(BridgeScript, ChooserAnswerGivesTheFolderKindAndTheAcceptFilters) {
  const auto books = quib::parse_chooser_answer("files\n.epub, .PDF,.cb7,application/pdf,image/*");
  EXPECT_FALSE(books.folder);
  EXPECT_EQ(books.patterns,
            (std::vector<std::string>{"*.[eE][pP][uU][bB]", "*.[pP][dD][fF]", "*.[cC][bB]7"}));
  EXPECT_EQ(books.media_types, (std::vector<std::string>{"application/pdf", "image/*"}));

  EXPECT_TRUE(quib::parse_chooser_answer("folder\n").folder);
  // Before the probe learnt the accept list, the answer was the kind alone.
  EXPECT_TRUE(quib::parse_chooser_answer("folder").folder);
  const auto plain = quib::parse_chooser_answer("files");
  EXPECT_FALSE(plain.folder);
  EXPECT_TRUE(plain.patterns.empty());

  // Nothing that is not a plain extension or media type reaches a pattern.
  const auto odd = quib::parse_chooser_answer("files\n.*, .[ab], ., */*, text/x y, ../x,,audio");
  EXPECT_TRUE(odd.patterns.empty());
  EXPECT_TRUE(odd.media_types.empty());
}

}  // namespace
