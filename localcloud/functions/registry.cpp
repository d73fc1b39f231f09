/*
 * Finds a handler by the name in the request path, runs it and turns its Reply into an HTTP
 * response. dispatch and dispatch_async both start in run_function, which checks name, method and
 * token in that order before it reads the input and calls the handler. They part only when the
 * reply carries a later step: dispatch blocks until the answer is there, dispatch_async passes the
 * responder on to it. A Call only refers to the request and the caller, so work that outlives
 * run_function has to keep a HeldCall instead.
 */
#include "functions/registry.hpp"

#include <future>
#include <map>

#include "common/json_input.hpp"
#include "common/log.hpp"
#include "functions/staff_visit.hpp"

namespace lc::functions {
using nlohmann::json;
using server::http::status;

namespace {
server::Response to_response(const Reply &r) {
  // The content type alone decides the form: when it is empty the JSON body is sent and raw_body
  // is ignored.
  auto response =
      r.content_type.empty()
          ? server::json_response(r.status, r.body)
          : server::text_response(r.status, r.content_type, r.raw_body);
  for (const auto &[k, v] : r.headers)
    response.set(k, v);
  return response;
}

} // namespace

Reply ok(json fields) {
  Reply r;
  r.body = json::object();
  r.body["ok"] = true;
  // The fields are merged after "ok", so a field of that name would replace the true. Anything but
  // an object, null included, adds nothing.
  if (fields.is_object())
    for (auto &[k, v] : fields.items())
      r.body[k] = std::move(v);
  return r;
}

Reply fail(status st, std::string sentence, std::string code) {
  Reply r;
  r.status = st;
  r.body = {{"ok", false}, {"error", std::move(sentence)}};
  if (!code.empty())
    r.body["code"] = std::move(code);
  return r;
}

Reply file_reply(std::string content_type, std::string bytes) {
  Reply r;
  r.content_type = std::move(content_type);
  r.raw_body = std::move(bytes);
  return r;
}

std::string trimmed_text(const json &input, const char *key) {
  // find gives end() on a JSON value that is not an object, so such input also yields the empty
  // text.
  auto it = input.find(key);
  if (it == input.end() || !it->is_string())
    return {};
  std::string t = it->get<std::string>();
  const auto first = t.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  // For "  ab " the first kept position is 2 and the last is 3, so 3 - 2 + 1 = 2 characters are
  // taken. The check above has ruled out a text of blanks, for which both searches would find
  // nothing.
  return t.substr(first, t.find_last_not_of(" \t\r\n") - first + 1);
}

namespace {
Reply run_function(server::Services &s, const Functions &functions,
                   const server::Incoming &in) {
  constexpr std::string_view kBase = "/functions/";
  // substr throws when it starts past the end. With min, a path shorter than the 11 characters of
  // kBase gives an empty name instead, which ends in the not-found answer below.
  const std::string name =
      in.path.substr(std::min(in.path.size(), kBase.size()));
  const auto it = functions.find(name);
  if (it == functions.end())
    return fail(status::not_found,
                "The local cloud has no function named \"" + name + "\".");
  const FunctionSpec &spec = it->second;
  if (std::find(spec.methods.begin(), spec.methods.end(), in.method()) ==
      spec.methods.end())
    return fail(status::method_not_allowed,
                "The function " + name + " does not accept " +
                    std::string(in.raw.method_string()) + " requests.");

  std::optional<auth::Caller> caller;
  if (spec.needs_token) {
    const auto token = in.bearer_token();
    // A missing token is verified as an empty one, so the refusal sentence comes from the verifier
    // in both cases.
    const auto v = s.identity.verify_id_token(token.value_or(std::string()));
    if (!v)
      return fail(status::unauthorized, v.sentence(), "unauthenticated");
    caller = v.caller;
    // A staff visit can be turned away here, before the handler sees the call.
    if (const auto refused = staff_visit_refusal(s, *caller))
      return *refused;
  }

  json input = json::object();
  // For GET the values stay texts, so a handler that wants a number has to convert it. A POST
  // without a body keeps the empty object.
  if (in.method() == server::http::verb::get) {
    for (const auto &[k, v] : in.query)
      input[k] = v;
  } else if (!in.body().empty()) {
    input = lc::parse_json(in.body());
    if (!input.is_object())
      return fail(status::bad_request,
                  "The request body must be a JSON object.",
                  "invalid-argument");
  }

  // The pointer leads to the local caller above, which is gone once this function returns.
  Call call{s, in, caller ? &*caller : nullptr, std::move(input)};
  return answer_of(name, [&] { return spec.handler(call); });
}

// base() is the request line and the headers; the copy leaves the body behind.
server::Request head_of(const server::Request &request) {
  server::Request head;
  head.base() = request.base();
  return head;
}

} // namespace

// call_ refers to request_ and caller_ inside this same object, so they must be declared before
// it, and copying is deleted because a copy would still point into the old object. The input is
// moved out of the given call, which should not read it afterwards.
HeldCall::HeldCall(Call &call)
    : head_(head_of(call.request.raw)), request_{head_, call.request.path,
                                                 call.request.query,
                                                 call.request.remote_address},
      caller_(call.caller ? std::optional(*call.caller) : std::nullopt),
      call_{call.services, request_, caller_ ? &*caller_ : nullptr,
            std::move(call.input)} {}

Reply answer_of(const std::string &function,
                const std::function<Reply()> &work) {
  // json::exception derives from std::exception, so its handler has to come first or wrong-typed
  // input would be answered as an internal error. Work done later on another thread runs outside
  // run_function's use of this wrapper and needs its own.
  try {
    return work();
  } catch (const json::exception &e) {
    log::warn("functions", "A function met data of the wrong type.",
              {{"function", function}, {"what", e.what()}});
    return fail(status::bad_request,
                "The request holds a value of the wrong type.",
                "invalid-argument");
  } catch (const std::exception &e) {
    // The exception text goes to the log; the reply carries a general sentence.
    log::error("functions", "A function failed.",
               {{"function", function}, {"what", e.what()}});
    return fail(status::internal_server_error,
                "The local cloud could not complete the request. Try again.",
                "internal");
  }
}

server::Response dispatch(server::Services &s, const Functions &functions,
                          const server::Incoming &in) {
  Reply reply = run_function(s, functions, in);
  if (reply.later) {
    std::promise<Reply> finished;
    auto answer = finished.get_future();
    // finished lives on this stack, which holds because get below waits for it. The later step
    // must call back exactly once: a second set_value throws, and without a call this thread keeps
    // waiting.
    reply.later([&finished](Reply r) { finished.set_value(std::move(r)); });
    reply = answer.get();
  }
  return to_response(reply);
}

void dispatch_async(server::Services &s, const Functions &functions,
                    const server::Incoming &in,
                    std::shared_ptr<server::Responder> responder) {
  Reply reply = run_function(s, functions, in);
  if (!reply.later)
    return responder->send(to_response(reply));
  // The callback takes over the responder and keeps it alive until the answer is sent, after this
  // function has returned.
  reply.later([responder = std::move(responder)](Reply r) {
    responder->send(to_response(r));
  });
}

void mount_deferred_functions(server::Services &s, Functions functions) {
  // The handlers of all the routes share one table, which lives as long as one of them does. The
  // services are held by reference and must outlive the router.
  auto shared = std::make_shared<const Functions>(std::move(functions));
  for (const auto &[name, spec] : *shared)
    s.router.add_async(
        server::Match::exact("/functions/" + name),
        [&s, shared](const server::Incoming &in,
                     std::shared_ptr<server::Responder> responder) {
          dispatch_async(s, *shared, in, std::move(responder));
        });
}

void mount_functions(server::Services &s, Functions functions) {
  // One prefix route takes every name, so an unknown one is answered by run_function's own
  // not-found sentence.
  s.router.add(
      server::Match::prefix("/functions/"),
      [&s, functions = std::move(functions)](const server::Incoming &in) {
        return dispatch(s, functions, in);
      });
}

} // namespace lc::functions
