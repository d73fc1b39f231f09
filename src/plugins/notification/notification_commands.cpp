/*
 * Answers the page's permission questions and shows its notifications through the desktop service.
 * Permission is not stored: each question and each notification asks the service anew whether it
 * is available. A notification's texts are cleaned first, then checked for length, and only then
 * does the bus get involved, so a bad request costs no round trip.
 */
#include "notification_commands.h"

#include <algorithm>

namespace zuvo::notification {
namespace {

using webshell::ArgKind;
using webshell::CommandCall;
using webshell::CommandReply;

// Both limits count bytes and apply to the cleaned text.
constexpr std::size_t kLongestTitle = 256, kLongestBody = 4096;

// Control characters other than line breaks and tabs are dropped.
std::string cleaned(const std::string& text) {
  std::string out;
  // Taking the byte as unsigned keeps UTF-8 bytes from 0x80 up. For example, "a", 0x07, "b", line
  // break comes out as "ab" and the line break.
  std::copy_if(text.begin(), text.end(), std::back_inserter(out),
               [](unsigned char c) { return c >= 0x20 ? c != 0x7f : c == '\n' || c == '\t'; });
  return out;
}

const char* const kUnavailable = "Desktop notifications are not available on this computer.";

}  // namespace

webshell::CommandSet make_notification_commands(webshell::NotificationService& service) {
  // The service asks the desktop over its session bus: off the main thread.
  constexpr auto kWorker = webshell::CommandThread::worker;
  auto granted = [&service](const CommandCall&) { return CommandReply::value(service.available()); };
  // The same question as above, answered as a word instead of a boolean. Requesting permission
  // prompts nobody; it reports the current state.
  auto state = [&service](const CommandCall&) { return CommandReply::value(service.available() ? "granted" : "denied"); };
  webshell::CommandSet set{"notification", {}, {}};
  set.commands = {
      webshell::sync_command("is_permission_granted", {}, kWorker, granted),
      webshell::sync_command("request_permission", {}, kWorker, state),
      webshell::sync_command("permission_state", {}, kWorker, state),
      webshell::sync_command(
          "notify", {{"title", ArgKind::string}, {"body", ArgKind::string, true}}, kWorker,
          [&service](const CommandCall& c) {
            const std::string title = cleaned(c.args["title"]);
            const std::string body = c.args["body"].is_null() ? "" : cleaned(c.args["body"]);
            // Tested after cleaning, so a title made up of control characters alone counts as
            // empty.
            if (title.empty()) return CommandReply::error("A notification needs a title.");
            if (title.size() > kLongestTitle || body.size() > kLongestBody)
              return CommandReply::error("This notification is too long to show.");
            // Asked again here because the service may have gone since the page last checked its
            // permission.
            if (!service.available()) return CommandReply::error(kUnavailable);
            const webshell::Outcome shown = service.notify(title, body);
            if (!shown.ok) return CommandReply::error("The notification could not be shown: " + shown.error + ".");
            return CommandReply::value();
          }),
  };
  return set;
}

}  // namespace zuvo::notification
