#pragma once
// The HTTP functions: POST/GET {functions base}/{name}. The router checks the
// Bearer token (unless a function is public), parses the input (JSON body for
// POST, query parameters for GET) and answers the envelope: {"ok":true,
// ...fields} or
// {"ok":false,"error":"A sentence.","code":"..."}. Each function still checks
// the caller's factory and role itself (auth::membership_of).
//
// Each family adds its functions to a table (functions/families.hpp).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth/identity.hpp"
#include "server/services.hpp"

namespace lc::functions {

struct Call {
  server::Services &services;
  const server::Incoming &request;
  const auth::Caller *caller; // null only for public functions
  nlohmann::json
      input; // JSON body object (POST) or the query parameters as texts (GET)
};

struct Reply {
  server::http::status status = server::http::status::ok;
  nlohmann::json body = nlohmann::json::object();
  std::vector<std::pair<std::string, std::string>> headers;
  // A file sent as it is (a report's PDF) in place of the JSON body, when the
  // content type is set.
  std::string content_type;
  std::string raw_body;
  // Set when the answer is made later, off the I/O threads: it is handed the
  // callback that sends the finished reply (callable from any thread).
  std::function<void(std::function<void(Reply)>)> later;
};

// A call kept past its request, for an answer made on another thread: the
// request's head and the caller are copied, the input is moved (the body is
// not kept).
class HeldCall {
public:
  explicit HeldCall(Call &call);
  HeldCall(const HeldCall &) = delete;
  HeldCall &operator=(const HeldCall &) = delete;
  Call &call() { return call_; }

private:
  server::Request head_;
  server::Incoming request_;
  std::optional<auth::Caller> caller_;
  Call call_;
};

// The function's answer, or the sentence for what its work threw.
Reply answer_of(const std::string &function,
                const std::function<Reply()> &work);

// {"ok":true} merged with the fields.
Reply ok(nlohmann::json fields = nlohmann::json::object());
// {"ok":false,"error":sentence} (+ "code" when given) with the status.
Reply fail(server::http::status status, std::string sentence,
           std::string code = {});

// The bytes with their content type.
Reply file_reply(std::string content_type, std::string bytes);

// The text at key, trimmed; empty when missing or not a text.
std::string trimmed_text(const nlohmann::json &input, const char *key);

struct FunctionSpec {
  std::vector<server::http::verb> methods = {server::http::verb::post};
  bool needs_token = true;
  std::function<Reply(Call &)> handler;
};

// By the name a function is called under.
using Functions = std::map<std::string, FunctionSpec>;

// Mounts the functions under "/functions/" (called by the functions module).
void mount_functions(server::Services &services, Functions functions);

// The pages the account e-mails link to (/_local/auth/action).
void mount_account_pages(server::Services &services);

// Mounts each function at its own path with an answer that may come later
// (Reply::later), so that slow work never holds an I/O thread.
void mount_deferred_functions(server::Services &services, Functions functions);

// Runs the function a request names; a later answer is waited for.
server::Response dispatch(server::Services &services,
                          const Functions &functions,
                          const server::Incoming &in);
// Runs the function a request names and answers on the responder.
void dispatch_async(server::Services &services, const Functions &functions,
                    const server::Incoming &in,
                    std::shared_ptr<server::Responder> responder);

} // namespace lc::functions
