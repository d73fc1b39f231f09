// Plugs the HTTP functions router into the local cloud.
#include "functions/first_sign_in.hpp"
#include "functions/mailbox.hpp"
#include "functions/registry.hpp"

namespace {
namespace http = lc::server::http;
using nlohmann::json;

// Developer helper: {email, display_name, kind} -> a setup code for the first sign-in.
void mount_setup_code_endpoint(lc::server::Services& s) {
  s.router.add(lc::server::Match::exact("/_local/auth/setup-code", {http::verb::post}), [&s](const lc::server::Incoming& in) {
    if (!lc::server::is_local_admin(s, in))
      return lc::server::json_response(http::status::forbidden, {{"ok", false}, {"error", "This endpoint needs the local admin key."}});
    const json body = json::parse(in.body(), nullptr, false);
    const std::string email = lc::functions::trimmed_text(body.is_object() ? body : json::object(), "email");
    if (email.find('@') == std::string::npos)
      return lc::server::json_response(http::status::bad_request, {{"ok", false}, {"error", "Give the account's e-mail address."}});
    const std::string code = lc::functions::issue_setup_code(s, email, lc::functions::trimmed_text(body, "display_name"),
                                                             lc::functions::trimmed_text(body, "kind"));
    return lc::server::json_response(http::status::ok, {{"ok", true}, {"code", code}});
  });
}

lc::server::ModuleRegistration registration{"functions", 40, [](lc::server::Services& s) {
                                              lc::functions::mount_functions(s);
                                              lc::functions::mount_mailbox(s);
                                              lc::functions::mount_account_pages(s);
                                              mount_setup_code_endpoint(s);
                                              return std::unique_ptr<lc::server::ModuleInstance>{};
                                            }};
}  // namespace
