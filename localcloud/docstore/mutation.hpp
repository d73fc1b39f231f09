#pragma once
// One write of a commit (proto3-JSON `Write`): set, patch with a field mask,
// delete, verify, field transforms and preconditions.
#include <optional>
#include <string>
#include <string_view>

#include "docstore/document.hpp"

namespace lc::docstore {

// The relative path the write targets; throws RpcError(InvalidArgument) for a
// malformed write.
std::string write_path(const json &write);

struct AppliedWrite {
  std::optional<Document> after; // none: the document does not exist afterwards
  json transform_results = json::array(); // one value per transform, in order
  bool changed = false; // whether `after` differs from the document before
};

// Applies `write` to `before` (none when missing) at `commitTime`. Throws
// RpcError for a failed precondition (NOT_FOUND, ALREADY_EXISTS,
// FAILED_PRECONDITION) or a bad write. `database` names documents in error
// sentences.
AppliedWrite apply_write(const json &write,
                         const std::optional<Document> &before,
                         Micros commit_time, std::string_view database);

} // namespace lc::docstore
