#pragma once
// The data folder: settings.json (demo owner account, allowed origins, the key
// of the
// /_local/ endpoints), the token signing key and the SQLite database. Secrets
// are generated on first start and kept in files only the current user can
// read.
#include <filesystem>
#include <string>
#include <vector>

namespace lc {

struct LocalSettings {
  std::string demo_owner_email;
  std::string demo_owner_password;
  std::string demo_owner_name;
  // Origins besides loopback http(s) origins that may call the local cloud from
  // a page.
  std::vector<std::string> allowed_origins;
  // Protects /_local/ admin and developer endpoints.
  std::string local_admin_key;
};

class DataFolder {
public:
  // Creates the folder and its secrets when missing; throws std::runtime_error
  // with a sentence.
  static DataFolder open(const std::filesystem::path &root);

  const std::filesystem::path &root() const { return root_; }
  std::filesystem::path database_path() const {
    return root_ / "localcloud.sqlite";
  }
  const LocalSettings &settings() const { return settings_; }
  // 32 random bytes used as the HS256 key of identity and refresh tokens.
  const std::string &token_key() const { return token_key_; }

private:
  std::filesystem::path root_;
  LocalSettings settings_;
  std::string token_key_;
};

// Writes text to a file readable only by its owner, atomically (temporary file
// + rename).
void write_private_file(const std::filesystem::path &path,
                        const std::string &text);

} // namespace lc
