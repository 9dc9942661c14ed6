/*
 * Checks the decoding of the action argument of kavra_window into a WindowAction, its text form
 * and its resize edge. Decoding needs an object whose "action" entry is a string matching one
 * table spelling exactly; each failure gives an "Invalid arguments for kavra_window" message
 * naming what was wrong.
 */
#include "host/window_action.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds an argument object whose only entry is action, with a value of any kind; a default
// CommandArgs has is_object true, as the missing-argument case shows.
quib::CommandArgs with_action(quib::ArgValue value) {
  quib::CommandArgs args;
  args.values.emplace("action", std::move(value));
  return args;
}

quib::CommandArgs action_string(std::string text) {
  return with_action({quib::ArgValue::Kind::String, std::move(text)});
}

// to_string must give back the exact spelling, and only the eight resize- actions map to a
// ResizeEdge, with their compass names carried over.
TEST(WindowAction, DecodesEveryActionAndRoundTrips) {
  using A = quib::WindowAction;
  const std::pair<std::string, A> cases[] = {
      {"state", A::State},
      {"minimize", A::Minimize},
      {"toggle-maximize", A::ToggleMaximize},
      {"close", A::Close},
      {"drag", A::Drag},
      {"resize-north", A::ResizeNorth},
      {"resize-south", A::ResizeSouth},
      {"resize-east", A::ResizeEast},
      {"resize-west", A::ResizeWest},
      {"resize-north-east", A::ResizeNorthEast},
      {"resize-north-west", A::ResizeNorthWest},
      {"resize-south-east", A::ResizeSouthEast},
      {"resize-south-west", A::ResizeSouthWest},
  };
  for (const auto& [text, action] : cases) {
    const auto decoded = quib::decode_window_action(action_string(text));
    ASSERT_TRUE(decoded.has_value()) << text;
    EXPECT_EQ(*decoded, action);
    EXPECT_EQ(quib::to_string(action), text);
    EXPECT_EQ(quib::resize_edge(action).has_value(), text.starts_with("resize-")) << text;
  }
  EXPECT_EQ(quib::resize_edge(A::ResizeNorthWest), quib::ResizeEdge::NorthWest);
  EXPECT_EQ(quib::resize_edge(A::ResizeSouthEast), quib::ResizeEdge::SouthEast);
}

TEST(WindowAction, RefusesWhatIsNotInTheTable) {
  const std::pair<quib::CommandArgs, std::string> cases[] = {
      {quib::CommandArgs{},
       "Invalid arguments for kavra_window: the argument \"action\" is missing."},
      {quib::CommandArgs{.is_object = false, .values = {}},
       "Invalid arguments for kavra_window: expected an object of named arguments."},
      {with_action({quib::ArgValue::Kind::Number, ""}),
       "Invalid arguments for kavra_window: the argument \"action\" must be a string."},
      {with_action({quib::ArgValue::Kind::Null, ""}),
       "Invalid arguments for kavra_window: the argument \"action\" must be a string."},
  };
  for (const auto& [args, message] : cases) {
    const auto decoded = quib::decode_window_action(args);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), message);
  }
  // Spelling is exact, with no aliases, other case or trailing space; the message quotes the
  // offending text, so an empty action still shows "".
  for (const std::string text : {"maximize", "Close", "resize-up", "", "state "}) {
    const auto decoded = quib::decode_window_action(action_string(text));
    ASSERT_FALSE(decoded.has_value()) << text;
    EXPECT_TRUE(decoded.error().starts_with(
        "Invalid arguments for kavra_window: unknown action \"" + text + "\""))
        << decoded.error();
  }
}

}  // namespace
