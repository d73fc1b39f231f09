#pragma once
// Accounts of the authentication service, kept in the store's auth_users table.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/bus.hpp"
#include "store/store.hpp"

namespace lc::auth {

struct UserRecord {
  std::string uid;
  std::string email; // lower-cased; empty when none
  std::string password_hash;
  std::string display_name;
  std::string phone;
  bool email_verified = false;
  bool disabled = false;
  nlohmann::json custom_claims = nlohmann::json::object();
  std::int64_t created_at_ms = 0;
  std::int64_t last_login_at_ms = 0;
  std::int64_t last_refresh_at_ms = 0;
  // Tokens whose auth_time (seconds) is earlier than this are revoked.
  std::int64_t valid_since_s = 0;
  int failed_attempts = 0;
  std::int64_t locked_until_ms = 0;
};

enum class SignInAttempt { RefusedLocked, Counted, CountedAndLocked };

enum class UserUpdate {
  Saved,
  Unchanged, // the change declined to change anything
  Gone,
  // The account was disabled or its sessions revoked since the caller read it.
  StandingChanged,
};

class Users {
public:
  explicit Users(store::Store &store);

  std::optional<UserRecord> by_uid(const std::string &uid) const;
  std::optional<UserRecord> by_email(const std::string &email) const;
  // Inserts or replaces the whole record: for a new account, or one nobody else
  // can be changing. Throws std::invalid_argument when the e-mail belongs to
  // another account.
  void save(const UserRecord &user);
  // Applies `change` to the record as it stands at the moment of the write, in
  // the write's own transaction, so that whatever was saved since the caller
  // read it (a revocation, a disable, a sign-in's count) stays. `change`
  // answers false to leave the record as it is. With `seen` (the record as
  // read before a slow step such as hashing a password), nothing is written
  // when the account was disabled or its sessions revoked in between. Throws
  // std::invalid_argument when the new e-mail belongs to another account.
  UserUpdate update(const std::string &uid,
                    const std::function<bool(UserRecord &)> &change,
                    const UserRecord *seen = nullptr);
  // Runs before each update's transaction: tests place a competing change
  // there, between a caller's read and its write.
  void before_each_update(std::function<void(const std::string &uid)> hook) {
    before_update_ = std::move(hook);
  }
  // A new account with a random uid (or the given one); the password is hashed
  // here.
  UserRecord create(const std::string &email, const std::string &password,
                    const std::string &display_name, std::int64_t now_ms,
                    const std::string &uid = {}, bool email_verified = false);
  bool remove(const std::string &uid);
  // A sign-in (which also clears the failed checks) and a token refresh note
  // their time and change no other field, so that neither writes back a
  // revocation or a disabled flag saved since the record was read.
  void record_sign_in(const std::string &uid, std::int64_t now_ms);
  void record_refresh(const std::string &uid, std::int64_t now_ms);
  // Counts one password check against the account before it runs, locking the
  // account for lock_ms once `limit` checks are counted, in one transaction so
  // parallel guesses cannot outrun the limit. A right password clears the count
  // afterwards.
  // Tells who listens that an account changed (by uid) after each save or
  // removal: what a live caller's standing rests on.
  Subscription on_change(std::function<void(const std::string &uid)> cb) {
    return changes_.subscribe(std::move(cb));
  }
  SignInAttempt count_sign_in_attempt(const std::string &uid,
                                      std::int64_t now_ms, int limit,
                                      std::int64_t lock_ms);

private:
  store::Store &store_;
  Bus<std::string> changes_;
  std::function<void(const std::string &uid)> before_update_;
};

std::string normalize_email(std::string email);

} // namespace lc::auth
