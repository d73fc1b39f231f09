/*
 * Writes, deletes and reads back one small desktop file in the user's autostart folder. That file
 * is the only state: nothing is remembered in memory, so a change made to it by another program
 * shows at the next query. The command set at the end wraps the three operations for the page;
 * each handler holds its own copy of the entry and turns a false result into a sentence.
 */
#include "autostart.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zuvo::autostart {
namespace fs = std::filesystem;

namespace {

// Desktop-entry quoting: the path in double quotes; inside them a backslash
// escapes " ` $ and itself, the value's own escaping doubles every backslash,
// and % is doubled so that it is not read as a field code.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // One backslash becomes four, so a\b is written a\\\\b: the value's unescaping leaves two and
    // the quoting leaves one. The other special characters get two backslashes in front, so $x is
    // written \\$x.
    if (c == '\\') out += "\\\\\\\\";
    else if (c == '"' || c == '`' || c == '$') (out += "\\\\") += c;
    else if (c == '%') out += "%%";  // a lone % would start a field code
    else out += c;
  }
  return out + "\"";
}

}  // namespace

fs::path entry_path(const std::string& package) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // An empty XDG_CONFIG_HOME counts as unset. With HOME=/home/u the base is then /home/u/.config,
  // and with neither variable it is /tmp/.config.
  const fs::path base = config && *config ? fs::path(config) : fs::path(home ? home : "/tmp") / ".config";
  return base / "autostart" / (package + ".desktop");
}

std::string entry_text(const LaunchEntry& e) {
  std::ostringstream out;
  // The product name goes in unescaped, so it relies on enable() having refused control
  // characters: a line break in it would begin a new key.
  out << "[Desktop Entry]\nType=Application\nName=" << e.product << "\nExec=" << quoted(e.executable.string())
      << " --autostart\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return out.str();
}

namespace {

// A line break or other control character cannot be written into an entry line.
bool fits_on_a_line(const std::string& s) {
  // The unsigned parameter matters: as signed chars, UTF-8 bytes from 0x80 up would be negative,
  // fall below 0x20 and make every accented name fail.
  return std::none_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

bool enable(const LaunchEntry& e) {
  if (!fits_on_a_line(e.product) || !fits_on_a_line(e.executable.string())) return false;
  std::error_code ec;
  // An error here is not lost: without the folder the temporary cannot be opened, and the flush
  // below reports it.
  fs::create_directories(e.entry.parent_path(), ec);
  const fs::path temp = e.entry.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << entry_text(e);
    if (!out.flush()) return false;
  }
  // The stream's scope has ended, so the file is closed before it is renamed. The rename swaps the
  // whole entry in at once and also discards an older one that had been marked hidden.
  fs::rename(temp, e.entry, ec);
  return !ec;
}

bool disable(const LaunchEntry& e) {
  std::error_code ec;
  // Removing a file that is not there sets no error, so switching off twice succeeds.
  fs::remove(e.entry, ec);
  return !ec;
}

bool is_enabled(const LaunchEntry& e) {
  std::ifstream in(e.entry);
  if (!in) return false;
  // Either line switches the entry off, wherever it stands, but only when the whole line matches
  // exactly.
  for (std::string line; std::getline(in, line);)
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  return true;
}

webshell::CommandSet make_autostart_commands(LaunchEntry entry) {
  using webshell::CommandReply;
  using webshell::CommandThread;
  webshell::CommandSet set{"autostart", {}, {}};
  set.commands = {
      webshell::sync_command("enable", {}, CommandThread::main,
                             [entry](const webshell::CommandCall&) {
                               return enable(entry) ? CommandReply::value()
                                                    : CommandReply::error(
                                                          "Launch at login could not be switched on. Check that your "
                                                          "home folder can be written, then try again.");
                             }),
      webshell::sync_command("disable", {}, CommandThread::main,
                             [entry](const webshell::CommandCall&) {
                               return disable(entry) ? CommandReply::value()
                                                     : CommandReply::error(
                                                           "Launch at login could not be switched off. Check that your "
                                                           "home folder can be written, then try again.");
                             }),
      webshell::sync_command("is_enabled", {}, CommandThread::main,
                             [entry](const webshell::CommandCall&) { return CommandReply::value(is_enabled(entry)); }),
  };
  return set;
}

}  // namespace zuvo::autostart
