/*
 * Chooses what follows a stopped page, based on the time since the last reload, and adds the
 * recovery parameter to an address once.
 */
#include "host/page_recovery.hpp"

namespace quib {

RecoveryStep PageRecovery::stopped(bool ended_by_host, std::int64_t now_us) {
  if (ended_by_host) return RecoveryStep::Nothing;
  // -1 means no reload yet. Example: reloaded at 10 s, stopped at 25 s: 15 s is under 30 s, so
  // Ask. Ask leaves the time unchanged.
  if (last_reload_us_ >= 0 && now_us - last_reload_us_ < kIntervalUs) return RecoveryStep::Ask;
  last_reload_us_ = now_us;
  return RecoveryStep::Reload;
}

std::string with_recovery_mark(std::string_view url) {
  const std::size_t hash = url.find('#');
  const std::string_view before = url.substr(0, hash);
  const std::string_view fragment = hash == std::string_view::npos ? "" : url.substr(hash);
  const std::size_t question = before.find('?');
  if (question != std::string_view::npos) {
    // Already marked: a second reload keeps one mark.
    std::string_view query = before.substr(question + 1);
    while (!query.empty()) {
      const std::size_t amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      const std::string_view name = pair.substr(0, pair.find('='));
      // Returned unchanged, fragment included.
      if (name == kRecoveredParam) return std::string(url);
      if (amp == std::string_view::npos) break;
      query.remove_prefix(amp + 1);
    }
  }
  std::string out(before);
  if (question == std::string_view::npos) {
    out += '?';
  } else if (out.back() != '?' && out.back() != '&') {
    out += '&';
  }
  out += kRecoveredParam;
  out += "=1";
  out += fragment;
  return out;
}

}  // namespace quib
