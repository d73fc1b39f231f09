/*
 * Loads the settings and the token signing key from a data folder, creating whatever is absent.
 * open() makes the folder, reads settings.json, fills gaps with defaults or random values, and
 * then reads or creates the key file. Both files are written through write_private_file, so later
 * starts find the same password, admin key and signing key. A settings or key file that exists but
 * cannot be used stops the start with a sentence instead of being replaced.
 */
#include "common/data_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "common/crypto.hpp"

namespace lc {
namespace fs = std::filesystem;
using nlohmann::json;

void write_private_file(const fs::path &path, const std::string &text) {
  // The temporary file sits beside the target, so the rename stays within one file system and can
  // replace the old file in one step.
  const fs::path tmp = path.string() + ".tmp";
  const int fd =
      ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    throw std::runtime_error("The local cloud could not write " +
                             path.string() + ".");
  // write() may take only part of the text, so the loop goes on from the bytes already written.
  std::size_t done = 0;
  while (done < text.size()) {
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("The local cloud could not write " +
                               path.string() + ".");
    }
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  // The rename comes last, after fsync and close, so the final name never points at half-written
  // text.
  fs::rename(tmp, path);
}

namespace {

std::string read_file(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A readable random password: four groups of letters and digits.
std::string generate_password() {
  static constexpr char kAlphabet[] =
      "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  const std::string bytes = crypto::random_bytes(16);
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 4 == 0)
      out.push_back('-');
    // The cast keeps bytes above 127 from becoming negative indexes, and the - 1 leaves out the
    // terminating zero. With 56 characters, byte 255 picks index 31, an 'H'.
    out.push_back(kAlphabet[static_cast<unsigned char>(bytes[i]) %
                            (sizeof kAlphabet - 1)]);
  }
  return out;
}

} // namespace

DataFolder DataFolder::open(const fs::path &root) {
  std::error_code ec;
  // Read before the folder is created, because only a new folder gets its permissions set; an
  // existing one keeps its own.
  const bool existed = fs::exists(root);
  fs::create_directories(root, ec);
  if (ec || !fs::is_directory(root))
    throw std::runtime_error("The data folder " + root.string() +
                             " could not be created.");
  // The folder holds the accounts and the signing key: only its owner may enter
  // it.
  if (!existed)
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace, ec);
  DataFolder f;
  f.root_ = root;

  const fs::path settings_path = root / "settings.json";
  json s = json::object();
  if (fs::exists(settings_path)) {
    // With exceptions off, broken text gives a discarded value, so the object test refuses it
    // together with valid JSON of another kind.
    s = json::parse(read_file(settings_path), nullptr, false);
    if (!s.is_object())
      throw std::runtime_error("The settings file " + settings_path.string() +
                               " is not valid JSON; fix it or remove it to "
                               "start with new settings.");
  }
  bool changed = false;
  // Returns the stored string, or makes one and marks the settings for writing when the key is
  // absent, empty or not a string.
  auto text = [&](const char *key, auto make) {
    if (!s.contains(key) || !s[key].is_string() ||
        s[key].get<std::string>().empty()) {
      s[key] = make();
      changed = true;
    }
    return s[key].get<std::string>();
  };
  f.settings_.demo_owner_email = text("demo_owner_email", [] {
    return std::string("owner@northfield.example");
  });
  f.settings_.demo_owner_password =
      text("demo_owner_password", generate_password);
  f.settings_.demo_owner_name =
      text("demo_owner_name", [] { return std::string("Factory Owner"); });
  f.settings_.local_admin_key =
      text("local_admin_key", [] { return crypto::random_token(24); });
  if (!s.contains("allowed_origins") || !s["allowed_origins"].is_array()) {
    s["allowed_origins"] = json::array(
        {"zuvo://localhost", "http://zuvo.localhost", "tauri://localhost"});
    changed = true;
  }
  for (const auto &o : s["allowed_origins"])
    if (o.is_string())
      f.settings_.allowed_origins.push_back(o.get<std::string>());
  // Writes the whole parsed object back, so keys this code does not know survive.
  if (changed)
    write_private_file(settings_path, s.dump(2) + "\n");

  const fs::path key_path = root / "token-signing.key";
  std::optional<std::string> key;
  if (fs::exists(key_path)) {
    std::string t = read_file(key_path);
    // The file is written with a line end, which the decoder refuses, so trailing white space goes
    // first.
    while (!t.empty() &&
           (t.back() == '\n' || t.back() == '\r' || t.back() == ' '))
      t.pop_back();
    key = crypto::base64url_decode(t);
    if (!key || key->size() < 32)
      throw std::runtime_error("The token key file " + key_path.string() +
                               " is damaged; remove it to start with a new key "
                               "(everyone will have to sign in again).");
  } else {
    key = crypto::random_bytes(32);
    write_private_file(key_path, crypto::base64url_encode(*key) + "\n");
  }
  f.token_key_ = *key;
  return f;
}

} // namespace lc
