#pragma once
// The password policy, enforced again on the server: the page's check is a
// convenience, this one decides. Answers the refusal sentence, or none when the
// password may be used.
#include <optional>
#include <string>

#include "auth/users.hpp"
#include "store/store.hpp"

namespace lc::auth {

struct PasswordContext {
  std::string role; // "staff" needs 15 characters, everyone else 12
  std::string email;
  std::string factory_name;
  std::string display_name;
};

std::optional<std::string> password_refusal(const std::string &password,
                                            const PasswordContext &context);
// The context of the account's own new password: its role and the name of its
// factory from its profile.
PasswordContext password_context_of(store::Store &store,
                                    const UserRecord &user);

} // namespace lc::auth
