/*
 * Carries a passkey ceremony between an app and a browser page through one database row per
 * hand-off. The row's state normally runs from waiting to open, then to done, or to confirm when a
 * code is needed, and ends as taken; failed and cancelled are the other ends. Each page or app
 * request finds its row by a key or by id and secret, edits a copy and writes it back with move,
 * which succeeds only if the state is still the expected one. The page must open, send the right
 * number and then finish, in that order, while the app polls and collects the result.
 */
#include "functions/passkey_handoffs.hpp"

#include <optional>

#include "common/crypto.hpp"
#include "common/log.hpp"
#include "functions/account_parts.hpp"
#include "functions/passkeys.hpp"
#include "functions/verification_codes.hpp"
#include "store/store.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;
namespace http = server::http;

// The counters, flags and code hash have defaults, so a new row needs only its identity, purpose,
// number, state, device and expiry. UNIQUE on key_hash means a page key leads to one row at most.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS passkey_handoffs (
  id TEXT PRIMARY KEY,
  secret_hash TEXT NOT NULL,
  key_hash TEXT NOT NULL UNIQUE,
  purpose TEXT NOT NULL,
  uid TEXT NOT NULL,
  number INTEGER NOT NULL,
  state TEXT NOT NULL,
  number_tries INTEGER NOT NULL DEFAULT 0,
  number_ok INTEGER NOT NULL DEFAULT 0,
  other_network INTEGER NOT NULL DEFAULT 0,
  code_hash TEXT NOT NULL DEFAULT '',
  code_tries INTEGER NOT NULL DEFAULT 0,
  device TEXT NOT NULL,
  expires_at_ms INTEGER NOT NULL
);
)sql";

// The limit applies to the typed number and to the confirmation code separately, each with its own
// counter.
constexpr int kTries = 3;
// A value must be hashed under the same label when it is stored and when it is checked, so each
// label is shared by the writing and the reading side.
constexpr const char *kSecretWhat = "passkey_handoff_secret";
constexpr const char *kKeyWhat = "passkey_handoff_key";
constexpr const char *kCodeWhat = "passkey_handoff_code";

// A working copy of one row. Steps receive it by value, change it and pass it to move; nothing is
// saved until then. The members are filled by position in load, so their order must match
// kColumns.
struct Handoff {
  std::string id;
  std::string secret_hash;
  std::string purpose;
  // Empty for a sign-in until page_finish learns from the passkey whose account it is; set from
  // the start for an add.
  std::string uid;
  // Between 0 and 99.
  int number = 0;
  std::string state;
  int number_tries = 0;
  bool number_ok = false;
  bool other_network = false;
  // Stays empty unless the hand-off needs a confirmation code.
  std::string code_hash;
  int code_tries = 0;
  json device;
  std::int64_t expires_at_ms = 0;
};

// load reads these by index, from 0 for id to 12 for expires_at_ms. A column added in the middle
// shifts every later index there.
constexpr const char *kColumns =
    "id, secret_hash, purpose, uid, number, state, number_tries, number_ok, "
    "other_network, code_hash, code_tries, device, expires_at_ms";

std::optional<Handoff> load(server::Services &s, const char *column,
                            const std::string &value) {
  s.store.ensure_schema(kSchema);
  return s.store.read([&](store::Database &db) -> std::optional<Handoff> {
    // The column name goes into the SQL text as it is, so it must be a fixed name from the code,
    // as both callers here pass; only the value is bound.
    auto st = db.prepare(std::string("SELECT ") + kColumns +
                         " FROM passkey_handoffs WHERE " + column + " = ?");
    st.bind(1, value);
    if (!st.step())
      return std::nullopt;
    // The device text is parsed without exceptions: malformed JSON yields a discarded value
    // instead of failing the load.
    Handoff h{st.text(0),
              st.text(1),
              st.text(2),
              st.text(3),
              static_cast<int>(st.integer(4)),
              st.text(5),
              static_cast<int>(st.integer(6)),
              st.integer(7) != 0,
              st.integer(8) != 0,
              st.text(9),
              static_cast<int>(st.integer(10)),
              json::parse(st.text(11), nullptr, false),
              st.integer(12)};
    return h;
  });
}

// Moves the hand-off on when it is still in `from` (so two answers cannot both
// win); false when another request moved it first.
bool move(server::Services &s, const Handoff &h, const std::string &from) {
  return s.store.transact([&](store::Database &db) {
    // Only what a step may change is written. other_network is left out on purpose of the update's
    // list, so a flag set after the row was loaded is not overwritten by the older copy.
    auto st = db.prepare(
        "UPDATE passkey_handoffs SET state = ?, uid = ?, number_tries = ?, "
        "number_ok = ?, code_hash = ?, code_tries = ? WHERE id = ? AND "
        "state = ?");
    st.bind(1, h.state)
        .bind(2, h.uid)
        .bind(3, h.number_tries)
        .bind(4, h.number_ok ? 1 : 0)
        .bind(5, h.code_hash)
        .bind(6, h.code_tries)
        .bind(7, h.id)
        .bind(8, from);
    st.run();
    // No changed row means the state was no longer `from`; callers that check this answer with
    // busy.
    return db.changes() > 0;
  });
}

Reply unknown() {
  return fail(status::not_found,
              "This passkey request is not known. Start again.",
              "handoff_unknown");
}
Reply ran_out() {
  return fail(status::gone, "This passkey request has run out. Start again.",
              "handoff_expired");
}
Reply busy() {
  return fail(status::conflict,
              "This passkey request changed just now. Try again.",
              "handoff_busy");
}

std::int64_t seconds_left(const server::Services &s, const Handoff &h) {
  // Rounds up, so a hand-off with 1 ms left shows 1 second and one with 1500 ms shows 2. Past the
  // expiry the result is held at 0.
  return std::max<std::int64_t>(0, (h.expires_at_ms - s.clock.now_ms() + 999) /
                                       1000);
}

bool live(const server::Services &s, const Handoff &h) {
  // done, failed and confirm still count as live until the expiry, because the app has yet to
  // learn of them. At the exact expiry time the hand-off is over.
  return s.clock.now_ms() < h.expires_at_ms && h.state != "taken" &&
         h.state != "cancelled";
}

// The app's hand-off by id and secret; the refusal when there is none.
std::variant<Handoff, Reply> app_handoff(Call &call) {
  auto &s = call.services;
  const std::string id = trimmed_text(call.input, "handoff_id");
  const std::string secret = trimmed_text(call.input, "secret");
  const auto h = id.empty() ? std::nullopt : load(s, "id", id);
  // An unknown id and a wrong secret get the same reply, and the secret is checked before the
  // expiry, so only the holder of the secret learns that a hand-off has run out.
  if (!h || secret.empty() ||
      !crypto::equal(h->secret_hash, keyed_hash(s, kSecretWhat, secret)))
    return unknown();
  if (!live(s, *h))
    return ran_out();
  return *h;
}

// The page's hand-off by the key of its address.
std::variant<Handoff, Reply> page_handoff(Call &call) {
  auto &s = call.services;
  const std::string key = trimmed_text(call.input, "h");
  // start_passkey_handoff makes the key from 16 random bytes written as 32 hex characters, so any
  // other length is refused without a query.
  const auto h = key.size() == 32
                     ? load(s, "key_hash", keyed_hash(s, kKeyWhat, key))
                     : std::nullopt;
  if (!h)
    return unknown();
  // For the page, done is the end, even though the app may still have to collect the result.
  if (!live(s, *h) || h->state == "done")
    return ran_out();
  if (h->state == "failed")
    return fail(status::gone,
                "The number was typed wrong too many times, so that request "
                "was closed. Start again in the app.",
                "handoff_failed");
  return *h;
}

// Runs the step on the hand-off that was found, or answers why there is none.
template <class Step>
Reply on_handoff(std::variant<Handoff, Reply> found, Step step) {
  // A refusal passes through unchanged, so the steps can count on a hand-off that was found and
  // accepted.
  if (auto *r = std::get_if<Reply>(&found))
    return *r;
  return step(std::get<Handoff>(std::move(found)));
}

// The finished answer: a sign-in hands over its token once.
Reply finished(Call &call, Handoff h, const std::string &from) {
  auto &s = call.services;
  h.state = "taken";
  // The row becomes taken before a token is issued. Of two polls that both loaded it as done, only
  // one wins this move; the other gets busy and no token.
  if (!move(s, h, from))
    return busy();
  json out = {{"state", "done"}, {"purpose", h.purpose}};
  if (h.purpose == "sign_in") {
    // The account is read afresh because it may have been removed or disabled since the ceremony.
    // The hand-off is already taken here, so after a refusal the user has to start again.
    const auto user = s.identity.users().by_uid(h.uid);
    if (!user || user->disabled)
      return fail(status::forbidden, "This account access has been suspended.",
                  "user_disabled");
    record_sign_in(s, user->uid, device_of(call.input), "passkey");
    out["token"] = s.identity.issue_custom_token(user->uid, json::object());
    out["email"] = user->email;
    log::info("auth", "Signed in with a passkey through the browser.",
              {{"uid", user->uid}});
  }
  return ok(out);
}

Reply page_open(Call &call) {
  return on_handoff(page_handoff(call), [&](Handoff h) -> Reply {
    // Only the first opening changes the state. Reloading the page finds the row already open and
    // just reports it.
    if (h.state == "waiting") {
      h.state = "open";
      if (!move(call.services, h, "waiting"))
        return busy();
    }
    return ok({{"purpose", h.purpose},
               {"state", h.state},
               {"number_ok", h.number_ok},
               {"expires_in_s", seconds_left(call.services, h)}});
  });
}

Reply page_number(Call &call) {
  auto &s = call.services;
  return on_handoff(page_handoff(call), [&](Handoff h) -> Reply {
    if (h.state != "open")
      return busy();
    const auto typed = call.input.find("number");
    // The number must arrive as a JSON integer; a missing value or the string "42" counts as a
    // wrong try.
    const bool right = typed != call.input.end() &&
                       typed->is_number_integer() &&
                       typed->get<int>() == h.number;
    if (!right) {
      // With a limit of 3, the first wrong number leaves 2 tries, the second 1, and the third sets
      // failed and reports 0. The count is saved before the reply goes out.
      h.number_tries += 1;
      if (h.number_tries >= kTries)
        h.state = "failed";
      if (!move(s, h, "open"))
        return busy();
      auto r = fail(status::bad_request,
                    h.state == "failed"
                        ? "The number was typed wrong too many times, so that "
                          "request was closed. Start again in the app."
                        : "That is not the number the app shows. Try again.",
                    "wrong_number");
      r.body["tries_left"] = kTries - h.number_tries;
      return r;
    }
    // The state stays open and only the flag is saved, which page_finish requires. The page can
    // therefore send the number again after an abandoned prompt and receive newly made options.
    h.number_ok = true;
    if (!move(s, h, "open"))
      return busy();
    PasskeyOptions made;
    // An add needs options for the known account; a sign-in has no account yet, so its options are
    // made without one.
    if (h.purpose == "add") {
      const auto user = s.identity.users().by_uid(h.uid);
      if (!user)
        return unknown();
      made = creation_options(s, *user);
    } else {
      made = sign_in_options(s);
    }
    return ok({{"purpose", h.purpose},
               {"challenge_id", made.challenge_id},
               {"options", made.options}});
  });
}

Reply page_finish(Call &call) {
  auto &s = call.services;
  return on_handoff(page_handoff(call), [&](Handoff h) -> Reply {
    // Stops a page from skipping the number step: an open state alone is not enough.
    if (h.state != "open" || !h.number_ok)
      return busy();
    const std::string challenge_id = trimmed_text(call.input, "challenge_id");
    const json response = call.input.value("response", json());
    if (h.purpose == "add") {
      const auto user = s.identity.users().by_uid(h.uid);
      if (!user)
        return unknown();
      // The count is taken at the moment of adding, since other passkeys may have been added while
      // this hand-off was open.
      if (static_cast<int>(passkeys_of(s, user->uid).size()) >= kPasskeyLimit)
        return fail(status::bad_request,
                    "This account has the most passkeys it can have.",
                    "passkey_limit");
      // The description comes from the device recorded when the hand-off was started, not from
      // this browser request.
      if (!register_passkey(s, *user, challenge_id, response,
                            device_words(h.device)))
        return fail(status::bad_request, kPasskeyRefusedText,
                    "passkey_refused");
      mail_passkey_change(s, user->email, true);
    } else {
      const auto uid = check_passkey_sign_in(s, challenge_id, response);
      if (!uid)
        return fail(status::bad_request, kPasskeyRefusedText,
                    "passkey_refused");
      // Saved with the move below, so that the app's later request issues the token for this
      // account.
      h.uid = *uid;
    }
    std::string code;
    // The plain code goes only into this reply for the page, and the row keeps its hash. In the
    // confirm state polling yields no token; the app must send the code first.
    if (h.other_network) {
      code = six_digit_code();
      h.code_hash = keyed_hash(s, kCodeWhat, code);
      h.state = "confirm";
    } else {
      h.state = "done";
    }
    if (!move(s, h, "open"))
      return busy();
    json out = {{"state", h.state}, {"purpose", h.purpose}};
    if (!code.empty())
      out["code"] = code;
    return ok(out);
  });
}

Reply passkey_page(Call &call) {
  const std::string action = trimmed_text(call.input, "action");
  if (action == "open")
    return page_open(call);
  if (action == "number")
    return page_number(call);
  if (action == "finish")
    return page_finish(call);
  // At most 40 bytes of the unknown action are echoed, which keeps the reply short.
  return fail(status::bad_request,
              "The passkey page action \"" + action.substr(0, 40) +
                  "\" is not available here.",
              "unknown_action");
}

} // namespace

json start_passkey_handoff(server::Services &s, const server::Incoming &in,
                           const std::string &purpose, const std::string &uid,
                           const json &device) {
  s.store.ensure_schema(kSchema);
  const std::string id = crypto::random_token(12);
  const std::string secret = crypto::random_token(24);
  // The page's key is a secret of its own: the address goes through the
  // system's URL opener and may be seen by others.
  const std::string key = crypto::hex_encode(crypto::random_bytes(16));
  const std::string two = crypto::random_bytes(2);
  // The casts matter because char may be signed, and a high byte would otherwise count as
  // negative. Bytes 2 and 7 give 519, so the number is 19; a result under 10 is possible and has a
  // single digit.
  const int number = (static_cast<unsigned char>(two[0]) * 256 +
                      static_cast<unsigned char>(two[1])) %
                     100;
  s.store.transact([&](store::Database &db) {
    auto st = db.prepare(
        "INSERT INTO passkey_handoffs(id, secret_hash, key_hash, purpose, "
        "uid, number, state, device, expires_at_ms) "
        "VALUES(?,?,?,?,?,?,'waiting',?,?)");
    // The expiry is in milliseconds: 300 seconds become 300000 added to the current time.
    st.bind(1, id)
        .bind(2, keyed_hash(s, kSecretWhat, secret))
        .bind(3, keyed_hash(s, kKeyWhat, key))
        .bind(4, purpose)
        .bind(5, uid)
        .bind(6, number)
        .bind(7, device.dump())
        .bind(8, s.clock.now_ms() + kHandoffSeconds * 1000);
    st.run();
  });
  // This is the only time the secret and the key are given out, as the row has just their hashes.
  // The key sits after "#", a part of the address that browsers do not send when they fetch the
  // page; the script there reads it and posts it.
  return {{"url", web_app_origin(s, in) + "/passkey.html#h=" + key},
          {"handoff_id", id},
          {"secret", secret},
          {"number", number},
          {"expires_in_s", kHandoffSeconds}};
}

Reply handoff_poll(Call &call) {
  return on_handoff(app_handoff(call), [&](Handoff h) -> Reply {
    // done is the one state in which polling collects the result. A failed hand-off is reported as
    // a normal answer with its state, and confirm tells the app to ask for the code.
    if (h.state == "done")
      return finished(call, h, "done");
    if (h.state == "failed")
      return ok({{"state", "failed"}});
    return ok(
        {{"state", h.state}, {"expires_in_s", seconds_left(call.services, h)}});
  });
}

Reply handoff_cancel(Call &call) {
  return on_handoff(app_handoff(call), [&](Handoff h) -> Reply {
    // Any live state can be cancelled, so the expected state is simply the one just loaded. Once
    // cancelled, the row is no longer live and later requests from either side are told it has run
    // out.
    const std::string from = h.state;
    h.state = "cancelled";
    move(call.services, h, from);
    return ok();
  });
}

Reply handoff_confirm(Call &call) {
  auto &s = call.services;
  return on_handoff(app_handoff(call), [&](Handoff h) -> Reply {
    if (h.state != "confirm")
      return busy();
    const std::string code = trimmed_text(call.input, "code");
    // A right code finishes straight from confirm, without passing through done. Input over 16
    // bytes is not hashed but still uses up a try.
    if (!code.empty() && code.size() <= 16 &&
        crypto::equal(h.code_hash, keyed_hash(s, kCodeWhat, code)))
      return finished(call, h, "confirm");
    h.code_tries += 1;
    // The third wrong code closes the hand-off: `left` becomes 0 and a later poll reports failed.
    if (h.code_tries >= kTries)
      h.state = "failed";
    if (!move(s, h, "confirm"))
      return busy();
    const int left = kTries - h.code_tries;
    auto r = fail(status::bad_request,
                  left > 0 ? "That code is not right. Check your browser and "
                             "try again."
                           : "That code is not right, and no tries are left.",
                  "confirm_mismatch");
    r.body["tries_left"] = left;
    return r;
  });
}

bool mark_handoff_other_network(server::Services &s, const std::string &key) {
  s.store.ensure_schema(kSchema);
  return s.store.transact([&](store::Database &db) {
    // Sets the flag without touching the state. page_finish decides on the code from the row it
    // loads, so the mark has to be made before that request.
    auto st = db.prepare("UPDATE passkey_handoffs SET other_network = 1 WHERE "
                         "key_hash = ? AND expires_at_ms > ?");
    st.bind(1, keyed_hash(s, kKeyWhat, key)).bind(2, s.clock.now_ms());
    st.run();
    return db.changes() > 0;
  });
}

void add_passkey_page(Functions &functions) {
  // The page has no signed-in caller; the key in each request is what page_handoff goes by.
  functions.emplace("passkeyPage",
                    FunctionSpec{{http::verb::post}, false, passkey_page});
}

} // namespace lc::functions
