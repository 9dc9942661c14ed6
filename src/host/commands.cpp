/*
 * Runs the two host commands that pages send through the bridge. Each command decodes its
 * arguments, then checks the caller's window label and current URL, and then acts through the
 * WindowPlatform. The reply is JSON text or an error string. The window command replies once the
 * platform reports that the action has settled, while new_window replies at once.
 * json_string_literal quotes every string that goes into JSON or script.
 */
#include "host/commands.hpp"

#include <memory>

#include "host/origin.hpp"

namespace quib {

namespace {

// Both checks must pass: the window label must be an application label, and the web view must
// currently show an application-origin URL.
bool is_trusted_caller(const Caller& caller) {
  return is_app_window_label(caller.label) && is_app_origin_text(caller.current_url);
}

}  // namespace

std::string window_state_json(bool maximized) {
  return maximized ? "{\"maximized\":true}" : "{\"maximized\":false}";
}

std::string json_string_literal(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
        out += "\\u003c";
        break;  // keeps "</script>" inert wherever the text lands
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else if (c == 0xe2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
          // U+2028 and U+2029 end a line in older script parsers.
          out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

void CommandHandler::handle(std::string_view command, const CommandArgs& args, const Caller& caller,
                            Reply reply) {
  if (command == kWindowCommand) {
    window(args, caller, std::move(reply));
  } else if (command == kNewWindowCommand) {
    reply(new_window(args, caller));
  } else {
    // The unknown name is quoted, so control characters or quotes in it cannot break the message.
    reply(std::unexpected("The host has no command named " + json_string_literal(command) + "."));
  }
}

void CommandHandler::window(const CommandArgs& args, const Caller& caller, Reply reply) {
  const auto action = decode_window_action(args);
  // Arguments are decoded before the caller is checked, so a caller that is both untrusted and
  // malformed gets the decoding error.
  if (!action) return reply(std::unexpected(action.error()));
  if (!is_trusted_caller(caller)) return reply(std::unexpected(std::string(kFrameRefusal)));

  // The state is read once the action has settled, "close" included: the
  // window is then still present and its destruction pending.
  auto label = caller.label;
  // The label is copied, and the reply is held through a shared pointer, so the callback does not
  // depend on `caller` or on how often the platform copies it. Because the callback captures
  // `this`, the handler must outlive any pending action.
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  platform_.perform(label, *action,
                    [this, label, shared_reply](std::expected<void, std::string> done) {
                      if (!done) return (*shared_reply)(std::unexpected(done.error()));
                      // The reply is the state after the action, for example {"maximized":true}.
                      const auto maximized = platform_.is_maximized(label);
                      if (!maximized) return (*shared_reply)(std::unexpected(maximized.error()));
                      (*shared_reply)(window_state_json(*maximized));
                    });
}

CommandResult CommandHandler::new_window(const CommandArgs& args, const Caller& caller) {
  const auto token = decode_string_arg(args, kNewWindowCommand, "token");
  if (!token) return std::unexpected(token.error());
  if (!is_trusted_caller(caller)) return std::unexpected(std::string(kNoteRefusal));
  if (!is_valid_window_token(*token)) return std::unexpected(std::string(kBadToken));

  // The lock spans both the count and the open, so a second request sees the first window.
  const std::scoped_lock lock(open_mutex_);
  if (platform_.count_open_windows_with_prefix(kNoteLabelPrefix) >= kNoteWindowLimit) {
    return std::unexpected(std::string(kNoteLimitText));
  }
  // The number is taken before opening, so a failed open still uses up its number. The first note
  // window is "note-1".
  auto label = note_window_label(counter_.take());
  const auto opened = platform_.open_window(config_.note_window(label, *token));
  if (!opened) return std::unexpected(opened.error());
  // The result is the label as a JSON string, for example "\"note-3\"".
  return json_string_literal(label);
}

}  // namespace quib
