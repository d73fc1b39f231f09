/*
 * Keeps accounts as rows of auth_users and turns them into UserRecord and back. Lookups read one
 * row; save() and update() write a whole record through write_row(), which guards the uniqueness
 * of addresses, while sign-in and refresh bookkeeping updates only its own columns. save(),
 * update() and remove() publish the uid once their transaction has returned, so a listener that
 * reads the store finds the new state.
 */
#include "auth/users.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "common/crypto.hpp"

namespace lc::auth {
using nlohmann::json;

namespace {
// An account without an address stores NULL, and the index covers only rows that have one, so any
// number of such accounts can exist side by side.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS auth_users (
  uid TEXT PRIMARY KEY,
  email TEXT,
  password_hash TEXT NOT NULL DEFAULT '',
  display_name TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  email_verified INTEGER NOT NULL DEFAULT 0,
  disabled INTEGER NOT NULL DEFAULT 0,
  custom_claims TEXT NOT NULL DEFAULT '{}',
  created_at_ms INTEGER NOT NULL DEFAULT 0,
  last_login_at_ms INTEGER NOT NULL DEFAULT 0,
  last_refresh_at_ms INTEGER NOT NULL DEFAULT 0,
  valid_since_s INTEGER NOT NULL DEFAULT 0,
  failed_attempts INTEGER NOT NULL DEFAULT 0,
  locked_until_ms INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS auth_users_email ON auth_users(email) WHERE email IS NOT NULL;
)sql";

// The order is a contract: from_row() reads by position from 0 and write_row() binds by position
// from 1, so email is 1 there and 2 here. A new column needs a place in both, in the schema and in
// the row of question marks.
constexpr std::string_view kColumns =
    "uid, email, password_hash, display_name, phone, email_verified, disabled, "
    "custom_claims, created_at_ms, "
    "last_login_at_ms, last_refresh_at_ms, valid_since_s, failed_attempts, "
    "locked_until_ms";

UserRecord from_row(const store::Statement &st) {
  UserRecord u;
  u.uid = st.text(0);
  u.email = st.is_null(1) ? std::string() : st.text(1);
  u.password_hash = st.text(2);
  u.display_name = st.text(3);
  u.phone = st.text(4);
  u.email_verified = st.integer(5) != 0;
  u.disabled = st.integer(6) != 0;
  // With exceptions off, unreadable text gives a discarded value, which is not an object and so
  // becomes {} below. One bad row can't make a lookup throw.
  u.custom_claims = json::parse(st.text(7), nullptr, false);
  if (!u.custom_claims.is_object())
    u.custom_claims = json::object();
  u.created_at_ms = st.integer(8);
  u.last_login_at_ms = st.integer(9);
  u.last_refresh_at_ms = st.integer(10);
  u.valid_since_s = st.integer(11);
  u.failed_attempts = static_cast<int>(st.integer(12));
  u.locked_until_ms = st.integer(13);
  return u;
}

// The column name is pasted into the SQL, so it must be a fixed name from this code; only the
// value is bound.
std::optional<UserRecord> row_where(store::Database &db,
                                    const std::string &where,
                                    const std::string &value) {
  auto st = db.prepare("SELECT " + std::string(kColumns) +
                       " FROM auth_users WHERE " + where + " = ?");
  st.bind(1, value);
  if (!st.step())
    return std::nullopt;
  return from_row(st);
}

std::optional<UserRecord> query_one(store::Store &store,
                                    const std::string &where,
                                    const std::string &value) {
  return store.read(
      [&](store::Database &db) { return row_where(db, where, value); });
}

void write_row(store::Database &db, const UserRecord &u) {
  if (!u.email.empty()) {
    // This check has to come before the write: INSERT OR REPLACE deletes any row that conflicts on
    // a unique index, so a clash would remove the other account instead of failing. Leaving out
    // the record's own uid lets an account be saved again with its address unchanged.
    auto check =
        db.prepare("SELECT uid FROM auth_users WHERE email = ? AND uid <> ?");
    check.bind(1, normalize_email(u.email)).bind(2, u.uid);
    if (check.step())
      throw std::invalid_argument("EMAIL_EXISTS");
  }
  auto st =
      db.prepare("INSERT OR REPLACE INTO auth_users(" + std::string(kColumns) +
                 ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  st.bind(1, u.uid);
  if (u.email.empty())
    st.bind(2, nullptr);
  else
    st.bind(2, normalize_email(u.email));
  st.bind(3, u.password_hash).bind(4, u.display_name).bind(5, u.phone);
  st.bind(6, u.email_verified ? 1 : 0)
      .bind(7, u.disabled ? 1 : 0)
      .bind(8, u.custom_claims.dump());
  st.bind(9, u.created_at_ms)
      .bind(10, u.last_login_at_ms)
      .bind(11, u.last_refresh_at_ms);
  st.bind(12, u.valid_since_s)
      .bind(13, u.failed_attempts)
      .bind(14, u.locked_until_ms);
  st.run();
}
} // namespace

std::string normalize_email(std::string email) {
  while (!email.empty() &&
         std::isspace(static_cast<unsigned char>(email.back())))
    email.pop_back();
  while (!email.empty() &&
         std::isspace(static_cast<unsigned char>(email.front())))
    email.erase(email.begin());
  std::transform(email.begin(), email.end(), email.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return email;
}

Users::Users(store::Store &store) : store_(store) {
  store_.ensure_schema(kSchema);
}

std::optional<UserRecord> Users::by_uid(const std::string &uid) const {
  return query_one(store_, "uid", uid);
}

std::optional<UserRecord> Users::by_email(const std::string &email) const {
  const auto e = normalize_email(email);
  if (e.empty())
    return std::nullopt;
  return query_one(store_, "email", e);
}

// Writes every column from the given record, so a copy read earlier also puts back its old values.
// Use update() when others may be changing the account.
void Users::save(const UserRecord &u) {
  store_.transact([&](store::Database &db) { write_row(db, u); });
  changes_.publish(u.uid);
}

UserUpdate Users::update(const std::string &uid,
                         const std::function<bool(UserRecord &)> &change,
                         const UserRecord *seen) {
  // Runs before the transaction opens, so whatever it changes is seen by the read below.
  if (before_update_)
    before_update_(uid);
  const UserUpdate outcome = store_.transact([&](store::Database &db) {
    auto user = row_where(db, "uid", uid);
    if (!user)
      return UserUpdate::Gone;
    // The caller decided on the basis of seen; if the account has since been disabled or its
    // valid_since_s has moved, that decision no longer holds and nothing is written. A null seen
    // skips this test.
    if (seen && (user->disabled || user->valid_since_s != seen->valid_since_s))
      return UserUpdate::StandingChanged;
    if (!change(*user))
      return UserUpdate::Unchanged;
    // The uid is the row's key: a change may not move the record.
    user->uid = uid;
    write_row(db, *user);
    return UserUpdate::Saved;
  });
  if (outcome == UserUpdate::Saved)
    changes_.publish(uid);
  return outcome;
}

UserRecord Users::create(const std::string &email, const std::string &password,
                         const std::string &display_name, std::int64_t now_ms,
                         const std::string &uid, bool email_verified) {
  UserRecord u;
  // 28 characters like the cloud's own uids.
  u.uid = uid.empty() ? crypto::random_token(21) : uid;
  u.email = normalize_email(email);
  u.password_hash =
      password.empty() ? std::string() : crypto::hash_password(password);
  u.display_name = display_name;
  u.email_verified = email_verified;
  u.created_at_ms = now_ms;
  // Dividing rounds down, so a sign-in within the same second is not earlier than this: 10,999 ms
  // gives 10.
  u.valid_since_s = now_ms / 1000;
  save(u);
  return u;
}

bool Users::remove(const std::string &uid) {
  const bool removed = store_.transact([&](store::Database &db) {
    auto st = db.prepare("DELETE FROM auth_users WHERE uid = ?");
    st.bind(1, uid);
    st.run();
    return db.changes() > 0;
  });
  if (removed)
    changes_.publish(uid);
  return removed;
}

// Names only the columns it means to change. Writing a whole record here could undo a disable
// saved in the meantime.
void Users::record_sign_in(const std::string &uid, std::int64_t now_ms) {
  store_.transact([&](store::Database &db) {
    auto st = db.prepare(
        "UPDATE auth_users SET last_login_at_ms = ?, last_refresh_at_ms = ?, "
        "failed_attempts = 0, locked_until_ms = 0 WHERE uid = ?");
    st.bind(1, now_ms).bind(2, now_ms).bind(3, uid);
    st.run();
  });
}

// Leaves the failed count and the lock alone, unlike a sign-in: a refresh proves no password.
void Users::record_refresh(const std::string &uid, std::int64_t now_ms) {
  store_.transact([&](store::Database &db) {
    auto st = db.prepare(
        "UPDATE auth_users SET last_refresh_at_ms = ? WHERE uid = ?");
    st.bind(1, now_ms).bind(2, uid);
    st.run();
  });
}

SignInAttempt Users::count_sign_in_attempt(const std::string &uid,
                                           std::int64_t now_ms, int limit,
                                           std::int64_t lock_ms) {
  return store_.transact([&](store::Database &db) {
    auto read = db.prepare("SELECT failed_attempts, locked_until_ms FROM "
                           "auth_users WHERE uid = ?");
    read.bind(1, uid);
    // An unknown uid is refused like a locked account. A lock that ends exactly now is already
    // over.
    if (!read.step() || read.integer(1) > now_ms)
      return SignInAttempt::RefusedLocked;
    // Reading and writing in one transaction gives parallel attempts a count each. With a limit of
    // 5, a stored 3 becomes 4 and is Counted; a stored 4 reaches 5, so the lock is set and the
    // count returns to 0, leaving a full set of tries once the lock ends.
    const std::int64_t attempts = read.integer(0) + 1;
    const bool lock = attempts >= limit;
    auto write = db.prepare("UPDATE auth_users SET failed_attempts = ?, "
                            "locked_until_ms = ? WHERE uid = ?");
    write.bind(1, lock ? 0 : attempts)
        .bind(2, lock ? now_ms + lock_ms : std::int64_t{0})
        .bind(3, uid);
    write.run();
    return lock ? SignInAttempt::CountedAndLocked : SignInAttempt::Counted;
  });
}

} // namespace lc::auth
