#include "opener_commands.h"

#include <algorithm>

#include "webshell/url_rules.h"

namespace zuvo::opener {

bool matches_pattern(std::string_view pattern, std::string_view url) {
  // Greedy matching with one back-track point: linear in practice for these patterns.
  std::size_t p = 0, u = 0, star = std::string_view::npos, resume = 0;
  while (u < url.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = u;
    } else if (p < pattern.size() && pattern[p] == url[u]) {
      ++p;
      ++u;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      u = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool allowed(const std::vector<std::string>& patterns, std::string_view url) {
  return webshell::is_single_address(url) &&
         std::any_of(patterns.begin(), patterns.end(), [url](const std::string& p) { return matches_pattern(p, url); });
}

webshell::CommandSet make_opener_commands(webshell::OpenerService& opener, std::vector<std::string> patterns) {
  using webshell::CommandReply;
  webshell::CommandSet set{"opener", {}, {}};
  set.commands = {webshell::sync_command(
      "open_url", {{"url", webshell::ArgKind::string}, {"with", webshell::ArgKind::string, true}},
      webshell::CommandThread::main, [&opener, patterns = std::move(patterns)](const webshell::CommandCall& c) {
        if (!c.args["with"].is_null()) return CommandReply::error("Addresses open only in the computer's default program.");
        const std::string& url = c.args["url"].get_ref<const std::string&>();
        if (!allowed(patterns, url)) return CommandReply::error("The app may not open this address.");
        const webshell::Outcome opened = opener.open_url(url);
        if (!opened.ok) return CommandReply::error("The address could not be opened: " + opened.error);
        return CommandReply::value();
      })};
  return set;
}

}  // namespace zuvo::opener
