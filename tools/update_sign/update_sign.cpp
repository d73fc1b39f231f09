// Release tool for the self-update: makes the signing key, signs a package and
// publishes it with its feed.
//   zuvo-update-sign keygen KEY_DIR
//       KEY_DIR/update.key (secret, 0600) and KEY_DIR/update.pub; an existing
//       pair is kept, so the build tree's key does not change under a build.
//   zuvo-update-sign sign KEY_DIR FILE VERSION
//       FILE.minisig, trusted comment "timestamp:… file:… version:…".
//   zuvo-update-sign publish KEY_DIR FILE VERSION OUT_DIR URL_BASE [NOTES]
//       the package as OUT_DIR/<name>-VERSION and the feed
//       OUT_DIR/linux-<arch>.json.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "plugins/updater/feed.h"
#include "plugins/updater/minisign.h"

namespace fs = std::filesystem;
using namespace zuvo::updater;

namespace {

std::string read_text(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

// Written under a temporary name and renamed, so a reader never sees half a
// file.
void write_file(const fs::path &path, const std::string &text, mode_t mode) {
  // The temporary file sits beside the target, so the rename stays inside one directory and swaps
  // the file in one step.
  const fs::path temporary = path.string() + ".new";
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0)
    throw std::runtime_error("cannot write " + temporary.string());
  // The mode passed to open is cut by the umask and ignored if a leftover .new file exists, so
  // fchmod sets it exactly, before any secret byte is written. A write that takes fewer bytes than
  // asked counts as a failure, and fsync puts the data on disk before the rename.
  const bool written =
      ::fchmod(fd, mode) == 0 &&
      ::write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
      ::fsync(fd) == 0;
  // close comes first so the descriptor is released even when writing failed; the rename is
  // reached only if everything before it succeeded. On failure the old target stays as it was.
  if (::close(fd) != 0 || !written ||
      ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw std::runtime_error("cannot write " + path.string());
  }
}

void keygen(const fs::path &dir) {
  // Both halves must exist for the pair to be kept. With either one missing, a fresh pair replaces
  // whatever is left.
  if (fs::exists(dir / "update.key") && fs::exists(dir / "update.pub")) {
    // Marks the key as made for this build, so the build does not ask again.
    fs::last_write_time(dir / "update.pub", fs::file_time_type::clock::now());
    return;
  }
  fs::create_directories(dir);
  // The directory is closed to other users before the secret key is written into it.
  fs::permissions(dir, fs::perms::owner_all);
  const auto pair = generate_key_pair();
  write_file(dir / "update.key", secret_key_text(pair), 0600);
  write_file(dir / "update.pub", public_key_text(pair), 0644);
  std::cout << "A new update signing key is in " << dir.string() << "\n";
}

// Throws both when the key file can't be read and when its text doesn't parse, so callers always
// get a usable pair.
KeyPair load_key(const fs::path &dir) {
  auto pair = parse_secret_key(read_text(dir / "update.key"));
  if (!pair)
    throw std::runtime_error((dir / "update.key").string() +
                             " is not an update signing key");
  return *pair;
}

Digest digest_file(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + file.string());
  StreamingDigest digest;
  std::string buffer(1 << 16, '\0');
  // The last block is usually short: read then reports failure, but gcount still holds the bytes
  // it got. A file of 100000 bytes gives 65536, then 34464 through the gcount test, then 0, which
  // ends the loop. An empty file adds nothing.
  while (in.read(buffer.data(), std::streamsize(buffer.size())) ||
         in.gcount() > 0)
    digest.add(buffer.data(), std::size_t(in.gcount()));
  return digest.finish();
}

std::string signature_for(const fs::path &key_dir, const fs::path &file,
                          const std::string &version) {
  // Checked before the key or package is read, so a bad version fails early.
  if (!parse_version(version))
    throw std::runtime_error(version + " is not a version such as 1.0.7");
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // Only the file name goes in, without its directory, as in "timestamp:1700000000 file:zuvo
  // version:1.0.7".
  const std::string comment = "timestamp:" + std::to_string(now.count()) +
                              " file:" + file.filename().string() +
                              " version:" + version;
  return signature_text(
      sign_digest(load_key(key_dir), digest_file(file), comment));
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // The Z is literal text, which is right only because the fields come from gmtime_r. A four-digit
  // year gives 20 characters and a terminator, well within the buffer.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void publish(const fs::path &key_dir, const fs::path &file,
             const std::string &version, const fs::path &out,
             const std::string &url_base, const std::string &notes) {
  fs::create_directories(out);
  const std::string name = file.filename().string() + "-" + version;
  // Signing comes before the copy, so a bad version or key throws while the published package and
  // feed are still untouched.
  const auto signature = signature_for(key_dir, file, version);
  fs::copy_file(file, out / (name + ".new"),
                fs::copy_options::overwrite_existing);
  // The package takes its final name before the feed is written, so a new feed never points at a
  // package that isn't there yet.
  fs::rename(out / (name + ".new"), out / name);
  // The JSON library turns a list of pairs that start with a string into an object, hence the
  // doubled braces around a single platform entry. The URL adds its own slash, so URL_BASE should
  // come without one at the end.
  const nlohmann::json feed = {
      {"version", version},
      {"notes", notes},
      {"pub_date", utc_now()},
      {"platforms",
       {{"linux-" + machine_arch(),
         {{"url", url_base + "/" + name}, {"signature", signature}}}}}};
  write_file(out / ("linux-" + machine_arch() + ".json"), feed.dump(2) + "\n",
             0644);
  std::cout << "Published " << version << " in " << out.string() << "\n";
}

} // namespace

int main(int argc, char **argv) {
  const std::string usage =
      "usage: zuvo-update-sign keygen KEY_DIR | sign KEY_DIR FILE VERSION | "
      "publish KEY_DIR FILE VERSION OUT_DIR URL_BASE [NOTES]\n";
  try {
    const std::string verb = argc > 1 ? argv[1] : "";
    // argc counts the program name and the verb too, so three operands for sign make 5. A wrong
    // count falls through to the usage text and status 2, while an exception gives status 1.
    if (verb == "keygen" && argc == 3)
      keygen(argv[2]);
    else if (verb == "sign" && argc == 5)
      write_file(std::string(argv[3]) + ".minisig",
                 signature_for(argv[2], argv[3], argv[4]), 0644);
    else if (verb == "publish" && (argc == 7 || argc == 8))
      publish(argv[2], argv[3], argv[4], argv[5], argv[6],
              argc == 8 ? argv[7] : "");
    else {
      std::cerr << usage;
      return 2;
    }
  } catch (const std::exception &e) {
    std::cerr << "zuvo-update-sign: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
