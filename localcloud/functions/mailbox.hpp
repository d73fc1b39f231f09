#pragma once
// The local mailbox: every e-mail the local cloud "sends" is kept in the store,
// readable at GET /_local/mailbox[?to=ADDRESS] with the local admin key. The
// log names only the recipient and subject: links and codes stay out of it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "server/services.hpp"

namespace lc::functions {

struct MailMessage {
  std::string to;
  std::string kind; // "password_reset", "verify_email", ...
  std::string subject;
  std::string text; // the body as plain text
  std::string link; // the action link, when there is one
  std::string code; // the code, when there is one
};

void send_mail(server::Services &services, const MailMessage &message);
// Newest first; every message when to is empty.
nlohmann::json list_mail(server::Services &services, const std::string &to);
void mount_mailbox(server::Services &services);

} // namespace lc::functions
