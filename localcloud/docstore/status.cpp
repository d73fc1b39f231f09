/*
 * Two lookup tables turn a Code into the name the protocol uses and the HTTP status of a REST
 * answer. The switches have no default, so a compiler that warns about unhandled enumerators
 * points at a Code added without its entry.
 */
#include "docstore/status.hpp"

namespace lc::docstore {

const char *code_name(Code code) {
  switch (code) {
  case Code::Ok:
    return "OK";
  case Code::Cancelled:
    return "CANCELLED";
  case Code::InvalidArgument:
    return "INVALID_ARGUMENT";
  case Code::NotFound:
    return "NOT_FOUND";
  case Code::AlreadyExists:
    return "ALREADY_EXISTS";
  case Code::PermissionDenied:
    return "PERMISSION_DENIED";
  case Code::FailedPrecondition:
    return "FAILED_PRECONDITION";
  case Code::Aborted:
    return "ABORTED";
  case Code::Unimplemented:
    return "UNIMPLEMENTED";
  case Code::Internal:
    return "INTERNAL";
  case Code::Unavailable:
    return "UNAVAILABLE";
  case Code::Unauthenticated:
    return "UNAUTHENTICATED";
  }
  // Reached only by a number cast to Code that has no enumerator, such as 2.
  return "UNKNOWN";
}

// Not reversible: 400 and 409 each stand for two codes, so a caller that must tell Aborted from
// AlreadyExists needs the code name too.
int http_status(Code code) {
  switch (code) {
  case Code::Ok:
    return 200;
  case Code::Cancelled:
    return 499;
  case Code::InvalidArgument:
    return 400;
  case Code::NotFound:
    return 404;
  case Code::AlreadyExists:
    return 409;
  case Code::PermissionDenied:
    return 403;
  case Code::FailedPrecondition:
    return 400;
  case Code::Aborted:
    return 409;
  case Code::Unimplemented:
    return 501;
  case Code::Internal:
    return 500;
  case Code::Unavailable:
    return 503;
  case Code::Unauthenticated:
    return 401;
  }
  return 500;
}

} // namespace lc::docstore
