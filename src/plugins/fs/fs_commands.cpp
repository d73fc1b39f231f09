/*
 * Gives the page two write commands, one for text and one for raw bytes. They differ only in how
 * they reach the content: both pass it on to write_picked_file(), which decides whether the path
 * may be written.
 */
#include "fs_commands.h"

#include "picked_files.h"

namespace zuvo::fs {
namespace {

using webshell::ArgKind;
using webshell::CommandReply;

// An empty text means success; anything else is already the sentence for the page.
CommandReply written(const std::string& failure) {
  return failure.empty() ? CommandReply::value() : CommandReply::error(failure);
}

}  // namespace

webshell::CommandSet make_fs_commands(webshell::FileScope& scope) {
  // Writes wait on the disk, so they run off the main thread.
  constexpr auto kWorker = webshell::CommandThread::worker;
  webshell::CommandSet set{"fs", {}, {}};
  set.commands = {
      webshell::sync_command("write_text_file", {{"path", ArgKind::string}, {"contents", ArgKind::string}}, kWorker,
                             [&scope](const webshell::CommandCall& c) {
                               // The string is viewed in place, not copied, and its bytes go to
                               // disk unconverted. The explicit size keeps zero bytes within the
                               // text from cutting it short.
                               const std::string& text = c.args["contents"].get_ref<const std::string&>();
                               const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
                               return written(write_picked_file(scope, c.args["path"], {data, text.size()}));
                             }),
      webshell::sync_command("write_file", {{"path", ArgKind::string}, {"bytes", ArgKind::bytes}}, kWorker,
                             [&scope](const webshell::CommandCall& c) {
                               return written(write_picked_file(scope, c.args["path"], *c.bytes));
                             }),
  };
  return set;
}

}  // namespace zuvo::fs
