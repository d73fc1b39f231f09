/*
 * Stores outgoing e-mail as rows in a local table and hands it back as JSON, so no mail leaves
 * through this code. send_mail writes a row, list_mail reads rows, and the GET route passes its
 * optional query address to list_mail once the admin check succeeds. Each of these entry points
 * ensures the schema itself, so none has to run before another. Addresses are normalized both on
 * writing and on filtering, which is what makes the two match.
 */
#include "functions/mailbox.hpp"

#include "auth/users.hpp"
#include "common/clock.hpp"
#include "common/log.hpp"
#include "store/store.hpp"

namespace lc::functions {
using nlohmann::json;
namespace http = server::http;

namespace {
// IF NOT EXISTS lets this script run again before each read and write. AUTOINCREMENT never reuses
// an id, so ordering by id is insertion order.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS mailbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  to_email TEXT NOT NULL,
  kind TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  link TEXT NOT NULL,
  code TEXT NOT NULL,
  sent_at_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS mailbox_to ON mailbox(to_email);
)sql";
} // namespace

void send_mail(server::Services &s, const MailMessage &m) {
  const std::string to = auth::normalize_email(m.to);
  s.store.ensure_schema(kSchema);
  s.store.transact([&](store::Database &db) {
    auto st = db.prepare("INSERT INTO mailbox(to_email, kind, subject, body, "
                         "link, code, sent_at_ms) VALUES(?,?,?,?,?,?,?)");
    st.bind(1, to)
        .bind(2, m.kind)
        .bind(3, m.subject)
        .bind(4, m.text)
        .bind(5, m.link)
        .bind(6, m.code);
    st.bind(7, s.clock.now_ms());
    st.run();
  });
  log::info(
      "mailbox",
      "An e-mail was put in the local mailbox (read it at /_local/mailbox).",
      {{"to", to}, {"subject", m.subject}});
}

json list_mail(server::Services &s, const std::string &to) {
  s.store.ensure_schema(kSchema);
  return s.store.read([&](store::Database &db) {
    auto st =
        to.empty()
            ? db.prepare("SELECT id, to_email, kind, subject, body, link, "
                         "code, sent_at_ms FROM mailbox ORDER BY id DESC")
            : db.prepare("SELECT id, to_email, kind, subject, body, link, "
                         "code, sent_at_ms FROM mailbox "
                         "WHERE to_email = ? ORDER BY id DESC");
    // Only the filtered query has a placeholder, so this test must stay the same as the one that
    // picked the query.
    if (!to.empty())
      st.bind(1, auth::normalize_email(to));
    json out = json::array();
    while (st.step())
      out.push_back({{"id", st.integer(0)},
                     {"to", st.text(1)},
                     {"kind", st.text(2)},
                     {"subject", st.text(3)},
                     {"text", st.text(4)},
                     {"link", st.text(5)},
                     {"code", st.text(6)},
                     {"sent_at", format_rfc3339(st.integer(7))}});
    return out;
  });
}

void mount_mailbox(server::Services &s) {
  s.store.ensure_schema(kSchema);
  // The handler keeps a reference to the services, so they must outlive the route.
  s.router.add(
      server::Match::exact("/_local/mailbox", {http::verb::get}),
      [&s](const server::Incoming &in) {
        if (!server::is_local_admin(s, in))
          return server::json_response(
              http::status::forbidden,
              {{"ok", false},
               {"error",
                "The mailbox needs the local admin key (X-Zuvo-Local-Key)."}});
        // Without a to parameter the address is empty, and list_mail then returns the whole
        // mailbox.
        return server::json_response(
            http::status::ok,
            {{"ok", true},
             {"messages", list_mail(s, in.query_value("to").value_or(""))}});
      });
}

} // namespace lc::functions
