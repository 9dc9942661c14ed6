/*
 * Exercises the command handler against an in-memory window system: window actions, note-window
 * creation with its token, label and limit rules, and the XDG-derived config. FakeWindows records
 * every perform and open, can hold back the settle callback or fail one open, and locks its state
 * so threads can share it. The fixture's helpers return the reply the handler passed to its
 * callback, or nothing if it has not called back yet.
 */
#include "host/commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using quib::CommandResult;
using quib::WindowAction;

// An in-memory window system: windows by label, a maximized flag each.
class FakeWindows final : public quib::WindowPlatform {
 public:
  // Records the call before anything else, so tests can assert that refused commands never reached
  // the window system; an unknown label settles with "gone", and defer_settle queues the callback
  // instead of running it.
  void perform(std::string_view label, WindowAction action,
               std::function<void(std::expected<void, std::string>)> settled) override {
    std::scoped_lock lock(mutex);
    performed.emplace_back(label, action);
    auto it = find(label);
    if (it == windows.end()) return settled(std::unexpected(std::string("gone")));
    if (action == WindowAction::ToggleMaximize) it->maximized = !it->maximized;
    if (action == WindowAction::Close) it->closing = true;
    if (defer_settle) {
      deferred.push_back([settled] { settled({}); });
      return;
    }
    settled({});
  }
  std::expected<bool, std::string> is_maximized(std::string_view label) override {
    std::scoped_lock lock(mutex);
    auto it = find(label);
    if (it == windows.end()) return std::unexpected(std::string("gone"));
    return it->maximized;
  }
  std::size_t count_open_windows_with_prefix(std::string_view prefix) override {
    std::scoped_lock lock(mutex);
    return static_cast<std::size_t>(std::ranges::count_if(
        windows, [prefix](const auto& w) { return w.label.starts_with(prefix); }));
  }
  // fail_next_open fails exactly one open and then clears itself; a success adds an unmaximized
  // window and keeps the shape for inspection.
  std::expected<void, std::string> open_window(const quib::WindowShape& shape) override {
    std::scoped_lock lock(mutex);
    if (fail_next_open) {
      fail_next_open = false;
      return std::unexpected(std::string("the display went away"));
    }
    windows.push_back({shape.label, false, false});
    opened.push_back(shape);
    return {};
  }
  // Simulates the user closing a window; the label must exist, since find returns end otherwise.
  void close(std::string_view label) {
    std::scoped_lock lock(mutex);
    windows.erase(find(label));
  }

  struct Window {
    std::string label;
    bool maximized;
    bool closing;
  };
  std::vector<Window>::iterator find(std::string_view label) {
    return std::ranges::find_if(windows, [label](const auto& w) { return w.label == label; });
  }

  // Recursive so a settle callback run while perform holds the lock can query the fake again on
  // the same thread without deadlock.
  std::recursive_mutex mutex;
  std::vector<Window> windows{{"main", false, false}};
  std::vector<std::pair<std::string, WindowAction>> performed;
  std::vector<quib::WindowShape> opened;
  std::vector<std::function<void()>> deferred;
  bool defer_settle = false;
  bool fail_next_open = false;
};

constexpr auto kAppUrl = "kavra://localhost/index.html";
constexpr auto kToken = "6f1c2a0e-1b2c-4d3e-8f40-123456789abc";

quib::CommandArgs string_arg(std::string key, std::string value) {
  quib::CommandArgs args;
  args.values.emplace(std::move(key),
                      quib::ArgValue{quib::ArgValue::Kind::String, std::move(value)});
  return args;
}

class Commands : public ::testing::Test {
 protected:
  // The dereference relies on home supplying the cache folder left unset here, which
  // build_app_config requires.
  quib::AppConfig config = *quib::build_app_config(
      {.xdg_data_home = "/data", .xdg_cache_home = {}, .home = "/home/u", .xdg_config_home = {}});
  FakeWindows windows;
  quib::CommandHandler handler{config, windows};

  // The caller is identified by its window label and page URL, which the handler checks before
  // acting.
  std::optional<CommandResult> window(std::string action, std::string label = "main",
                                      std::string url = kAppUrl) {
    std::optional<CommandResult> result;
    handler.handle("kavra_window", string_arg("action", std::move(action)), {label, url},
                   [&](CommandResult r) { result = std::move(r); });
    return result;
  }
  CommandResult new_window(std::string token = kToken, std::string label = "main",
                           std::string url = kAppUrl) {
    return handler.new_window(string_arg("token", std::move(token)), {label, url});
  }
};

// The reply reads the flag after the settle, so successive toggles answer true, false, true.
TEST_F(Commands, WindowActionsReplyWithTheStateAfterTheAction) {
  EXPECT_EQ(window("state"), CommandResult("{\"maximized\":false}"));
  EXPECT_EQ(window("toggle-maximize"), CommandResult("{\"maximized\":true}"));
  EXPECT_EQ(window("toggle-maximize"), CommandResult("{\"maximized\":false}"));
  EXPECT_EQ(window("toggle-maximize"), CommandResult("{\"maximized\":true}"));
  // "close" answers with the last state while the window is still present.
  EXPECT_EQ(window("close"), CommandResult("{\"maximized\":true}"));
  EXPECT_TRUE(windows.find("main")->closing);
}

// handle returns with no reply while the settle is held; running the queued callback delivers it,
// so the reply comes from the settle callback.
TEST_F(Commands, TheReplyWaitsUntilTheWindowSystemHasSettled) {
  windows.defer_settle = true;
  std::optional<CommandResult> result;
  handler.handle("kavra_window", string_arg("action", "toggle-maximize"), {"main", kAppUrl},
                 [&](CommandResult r) { result = std::move(r); });
  EXPECT_FALSE(result.has_value());
  ASSERT_EQ(windows.deferred.size(), 1U);
  windows.deferred.front()();
  EXPECT_EQ(result, CommandResult("{\"maximized\":true}"));
}

// Argument decoding runs before the caller check, so a foreign page with a bad action gets the
// decoding error. Every refused label or URL, from wrong case and a bare "note-" to ports, blob,
// asset and empty URLs, gets the same kFrameRefusal and performs nothing.
TEST_F(Commands, WindowRefusalsComeInOrderAndDoNothing) {
  // Decoding first: a bad action from a foreign page gets the decoding error.
  const auto bad = window("explode", "stranger", "https://example.com/");
  ASSERT_TRUE(bad.has_value());
  EXPECT_TRUE(bad->error().starts_with("Invalid arguments for kavra_window")) << bad->error();

  const std::pair<std::string, std::string> refused_callers[] = {
      {"Main", kAppUrl},
      {"note-", kAppUrl},
      {"note-x", kAppUrl},
      {"devtools", kAppUrl},
      {"main", "blob:kavra://localhost/6f1c2a0e"},
      {"main", "https://example.com/"},
      {"main", "kavra://localhost:1/index.html"},
      {"main", "asset://localhost/x"},
      {"main", ""},
  };
  for (const auto& [label, url] : refused_callers) {
    const auto result = window("toggle-maximize", label, url);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, CommandResult(std::unexpected(std::string(quib::kFrameRefusal))))
        << label << " " << url;
  }
  EXPECT_TRUE(windows.performed.empty());

  // A note label with leading zeros is a valid caller; its window system error is passed on.
  EXPECT_EQ(window("state", "note-007"), CommandResult(std::unexpected(std::string("gone"))));
}

// Names match exactly, so a plural, another case, an empty or a plugin-style name is refused
// before any window work.
TEST_F(Commands, UnknownCommandsAreRefused) {
  for (const std::string name : {"kavra_windows", "KAVRA_WINDOW", "", "plugin:window|close"}) {
    std::optional<CommandResult> result;
    handler.handle(name, string_arg("action", "close"), {"main", kAppUrl},
                   [&](CommandResult r) { result = std::move(r); });
    ASSERT_TRUE(result && !result->has_value()) << name;
    EXPECT_TRUE(result->error().starts_with("The host has no command named")) << result->error();
  }
  EXPECT_TRUE(windows.performed.empty());
}

// Numbers start at 1; the token becomes the kavra-window query value of the app URL, and the shape
// repeats the main window's title, sizes and undecorated frame. A token of 36 hyphens passes since
// only length and characters are checked.
TEST_F(Commands, NoteWindowOpensWithTheTokenInItsPage) {
  EXPECT_EQ(new_window(), CommandResult("\"note-1\""));
  ASSERT_EQ(windows.opened.size(), 1U);
  const auto& shape = windows.opened.front();
  EXPECT_EQ(shape.label, "note-1");
  EXPECT_EQ(shape.url, std::string("kavra://localhost/index.html?kavra-window=") + kToken);
  EXPECT_EQ(shape.title, "Quib Read");
  EXPECT_EQ(std::tie(shape.width, shape.height, shape.min_width, shape.min_height),
            std::make_tuple(1100, 760, 340, 520));
  EXPECT_FALSE(shape.decorated);
  // A note window may open further note windows.
  EXPECT_EQ(new_window(std::string(36, '-'), "note-1"), CommandResult("\"note-2\""));
}

// No refusal takes a number, so the failed open after them takes 1 and the next success is note-2.
// A bad token from an invalid caller gets kNoteRefusal, so the caller check precedes the token
// check; a blob URL or a kavra.localhost address with a port is not an app-origin caller.
TEST_F(Commands, NoteWindowRefusalsConsumeNoNumber) {
  const std::pair<CommandResult, CommandResult> cases[] = {
      {handler.new_window({}, {"main", kAppUrl}),
       std::unexpected(std::string(
           "Invalid arguments for kavra_new_window: the argument \"token\" is missing."))},
      {new_window(kToken, "note-", kAppUrl), std::unexpected(std::string(quib::kNoteRefusal))},
      {new_window("bad", "note-", kAppUrl), std::unexpected(std::string(quib::kNoteRefusal))},
      {new_window(kToken, "main", "blob:kavra://localhost/x"),
       std::unexpected(std::string(quib::kNoteRefusal))},
      {new_window(kToken, "main", "http://kavra.localhost:8000/"),
       std::unexpected(std::string(quib::kNoteRefusal))},
      {new_window(std::string(kToken).substr(1)), std::unexpected(std::string(quib::kBadToken))},
      {new_window(std::string(kToken) + "a"), std::unexpected(std::string(quib::kBadToken))},
      {new_window(std::string(35, 'a') + "g"), std::unexpected(std::string(quib::kBadToken))},
      {new_window(std::string(35, 'a') + "_"), std::unexpected(std::string(quib::kBadToken))},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  EXPECT_TRUE(windows.opened.empty());

  windows.fail_next_open = true;
  EXPECT_EQ(new_window(), CommandResult(std::unexpected(std::string("the display went away"))));
  // A failed build used its number (labels are never reused); refusals did not.
  EXPECT_EQ(new_window(), CommandResult("\"note-2\""));
}

// The limit counts open windows with the note- prefix, not numbers issued: the ninth is refused,
// closing main changes nothing, and closing note-1 frees one slot, which gets note-9.
TEST_F(Commands, AtMostEightNoteWindowsAndNumbersAreNeverReused) {
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(new_window(), CommandResult("\"note-" + std::to_string(i) + "\""));
  }
  const CommandResult limit = std::unexpected(std::string(quib::kNoteLimitText));
  EXPECT_EQ(new_window(), limit);
  // The main window does not count, and may be gone: note windows still hit the limit.
  windows.close("main");
  EXPECT_EQ(new_window(kToken, "note-3"), limit);
  windows.close("note-1");
  EXPECT_EQ(new_window(kToken, "note-3"), CommandResult("\"note-9\""));
  EXPECT_EQ(new_window(kToken, "note-3"), limit);
}

// Sixteen racing calls must give exactly eight distinct labels and eight limit refusals, so
// numbering and the open-count check have to act as one step.
TEST_F(Commands, ConcurrentRequestsGetDistinctNumbersAndRespectTheLimit) {
  std::mutex results_mutex;
  std::vector<CommandResult> results;
  {
    // The jthreads join at the end of this block, before results are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 16; ++t) {
      threads.emplace_back([&] {
        auto result = new_window();
        std::scoped_lock lock(results_mutex);
        results.push_back(std::move(result));
      });
    }
  }
  std::set<std::string> labels;
  std::size_t refused = 0;
  for (const auto& result : results) {
    if (result) {
      labels.insert(*result);
    } else {
      EXPECT_EQ(result.error(), quib::kNoteLimitText);
      ++refused;
    }
  }
  EXPECT_EQ(labels.size(), quib::kNoteWindowLimit);
  EXPECT_EQ(refused, 8U);
  EXPECT_EQ(windows.count_open_windows_with_prefix("note-"), quib::kNoteWindowLimit);
}

// A data folder is XDG_DATA_HOME plus the app id only when that value is absolute, otherwise
// HOME/.local/share; no usable data folder or no cache folder means no config. The config folder
// falls back to HOME/.config and is left empty, not an error, when neither is set.
TEST(AppConfig, DataFolderFollowsTheXdgRules) {
  struct Case {
    quib::ConfigEnvironment env;
    std::optional<std::string> data_dir;
  };
  const Case cases[] = {
      {{"/x/data", "/x/cache", "/home/u", std::nullopt}, "/x/data/app.quib.read"},
      {{std::nullopt, std::nullopt, "/home/u", std::nullopt}, "/home/u/.local/share/app.quib.read"},
      {{"relative/data", std::nullopt, "/home/u", std::nullopt},
       "/home/u/.local/share/app.quib.read"},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
      {{std::nullopt, std::nullopt, "relative", std::nullopt}, std::nullopt},
      {{"/x/data", std::nullopt, std::nullopt, std::nullopt}, std::nullopt},  // no cache folder
  };
  for (const auto& c : cases) {
    const auto config = quib::build_app_config(c.env);
    EXPECT_EQ(config.has_value(), c.data_dir.has_value());
    if (config && c.data_dir) {
      EXPECT_EQ(config->data_dir, *c.data_dir);
    }
  }
  const auto config = quib::build_app_config({std::nullopt, "/c", "/home/u", std::nullopt});
  ASSERT_TRUE(config);
  EXPECT_EQ(config->cache_dir, "/c/app.quib.read");
  EXPECT_EQ(config->config_dir, "/home/u/.config/app.quib.read");
  EXPECT_EQ(quib::build_app_config({"/d", "/c", std::nullopt, "/cfg"})->config_dir,
            "/cfg/app.quib.read");
  EXPECT_EQ(quib::build_app_config({"/d", "/c", std::nullopt, std::nullopt})->config_dir, "");
  EXPECT_EQ(config->app_id, "app.quib.read");
  EXPECT_EQ(config->product_name, "Quib Read");
  EXPECT_EQ(config->version, "0.2.0");
  // These are the sizes note windows copy above: 1100 by 760, minimum 340 by 520, undecorated and
  // resizable.
  const auto& main = config->main_window;
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "kavra://localhost/index.html");
  EXPECT_EQ(main.title, "Quib Read");
  EXPECT_EQ(std::tie(main.width, main.height, main.min_width, main.min_height),
            std::make_tuple(1100, 760, 340, 520));
  EXPECT_FALSE(main.decorated);
  EXPECT_TRUE(main.resizable);
}

}  // namespace
