#pragma once
// Errors of the document store, carried with their RPC status so that every
// transport (WebChannel message, REST body, per-target cause) reports the same
// code and sentence.
#include <stdexcept>
#include <string>

namespace lc::docstore {

enum class Code {
  Ok = 0,
  Cancelled = 1,
  InvalidArgument = 3,
  NotFound = 5,
  AlreadyExists = 6,
  PermissionDenied = 7,
  FailedPrecondition = 9,
  Aborted = 10,
  Unimplemented = 12,
  Internal = 13,
  Unavailable = 14,
  Unauthenticated = 16,
};

// The name the protocol uses for a code ("FAILED_PRECONDITION").
const char *code_name(Code code);
// The HTTP status REST answers carry for a code.
int http_status(Code code);

class RpcError : public std::runtime_error {
public:
  RpcError(Code code, const std::string &message)
      : std::runtime_error(message), code_(code) {}
  Code code() const { return code_; }

private:
  Code code_;
};

// The sentence the client library shows for a denied read or write.
inline constexpr const char *kPermissionDeniedMessage =
    "Missing or insufficient permissions.";

} // namespace lc::docstore
