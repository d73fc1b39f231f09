/*
 * Issues single-use secrets and looks them up in one table, where a row is live while `used` is 0
 * and its expiry lies ahead. Issuing retires the earlier rows of the same purpose and uid, inserts
 * the hash of a new random token and returns the token itself, which is not stored. Redeeming and
 * peeking share one lookup and differ only in whether the row is marked. Both ends must pass the
 * same purpose, as it goes into the hash and the query.
 */
#include "functions/one_time.hpp"

#include "common/crypto.hpp"
#include "functions/verification_codes.hpp"
#include "store/store.hpp"

namespace lc::functions {

namespace {
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS one_time_secrets (
  secret_hash TEXT PRIMARY KEY,
  purpose TEXT NOT NULL,
  uid TEXT NOT NULL,
  detail TEXT NOT NULL,
  expires_at_ms INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
)sql";

std::optional<OneTimeGrant> find(server::Services &s,
                                 const std::string &purpose,
                                 const std::string &secret, bool use) {
  // Refused before anything is hashed or the database is opened.
  if (secret.empty() || secret.size() > 256)
    return std::nullopt;
  s.store.ensure_schema(kSchema);
  const std::string hash = keyed_hash(s, purpose, secret);
  // The lookup and the marking share one transaction, so two redeems of the same secret cannot
  // both find it unused.
  return s.store.transact(
      [&](store::Database &db) -> std::optional<OneTimeGrant> {
        auto st = db.prepare(
            "SELECT uid, detail FROM one_time_secrets WHERE secret_hash = ? "
            "AND purpose = ? AND used = 0 AND expires_at_ms > ?");
        // The expiry is exclusive: issued at 1000 with a ttl of 500, a secret works at 1499 and no
        // longer at 1500.
        st.bind(1, hash).bind(2, purpose).bind(3, s.clock.now_ms());
        if (!st.step())
          return std::nullopt;
        OneTimeGrant g{st.text(0), st.text(1)};
        if (use) {
          auto mark = db.prepare(
              "UPDATE one_time_secrets SET used = 1 WHERE secret_hash = ?");
          mark.bind(1, hash);
          mark.run();
        }
        return g;
      });
}
} // namespace

std::string issue_one_time(server::Services &s, const std::string &purpose,
                           const std::string &uid, std::int64_t ttl_ms,
                           const std::string &detail) {
  s.store.ensure_schema(kSchema);
  const std::string secret = crypto::random_token(24);
  // Retiring the old secrets and adding the new one commit together, so a failure cannot leave the
  // uid with neither.
  s.store.transact([&](store::Database &db) {
    auto end = db.prepare(
        "UPDATE one_time_secrets SET used = 1 WHERE purpose = ? AND uid = ?");
    end.bind(1, purpose).bind(2, uid);
    end.run();
    auto st = db.prepare("INSERT INTO one_time_secrets(secret_hash, purpose, "
                         "uid, detail, expires_at_ms) VALUES(?,?,?,?,?)");
    st.bind(1, keyed_hash(s, purpose, secret))
        .bind(2, purpose)
        .bind(3, uid)
        .bind(4, detail);
    st.bind(5, s.clock.now_ms() + ttl_ms);
    st.run();
  });
  return secret;
}

std::optional<OneTimeGrant> redeem_one_time(server::Services &s,
                                            const std::string &purpose,
                                            const std::string &secret) {
  return find(s, purpose, secret, true);
}

std::optional<OneTimeGrant> peek_one_time(server::Services &s,
                                          const std::string &purpose,
                                          const std::string &secret) {
  return find(s, purpose, secret, false);
}

} // namespace lc::functions
