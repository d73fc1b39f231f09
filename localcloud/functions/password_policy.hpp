#pragma once
// The password policy, enforced again on the server: the page's check is a
// convenience, this one decides. Answers the refusal sentence, or none when the
// password may be used.
#include <optional>
#include <string>

namespace lc::functions {

struct PasswordContext {
  std::string role; // "staff" needs 15 characters, everyone else 12
  std::string email;
  std::string factory_name;
  std::string display_name;
};

std::optional<std::string> password_refusal(const std::string &password,
                                            const PasswordContext &context);

} // namespace lc::functions
