/*
 * Decides access from the first two keys of a normalized path, without a leading slash, and the
 * caller's membership. Reading falls back to the write rule, so whatever may be written may also
 * be read.
 */
#include "livedb/rules.hpp"

#include "livedb/tree.hpp"

namespace lc::livedb {
namespace {
// The second key of "first/second/..." when the first key is the given one.
std::optional<std::string> child_of(const std::string &path,
                                    const std::string &first) {
  // "live" and "live/" have no second key; "live/G1/rev" gives "G1".
  if (path.size() <= first.size() + 1 ||
      path.compare(0, first.size() + 1, first + "/") != 0)
    return std::nullopt;
  const auto rest = path.substr(first.size() + 1);
  return rest.substr(0, rest.find('/'));
}
} // namespace

bool may_read(const std::optional<auth::Membership> &who,
              const std::string &path) {
  if (!who)
    return false;
  if (auto gateway = child_of(path, "live"))
    return who->has_gateway(*gateway);
  return may_write(who, path);
}

bool may_write(const std::optional<auth::Membership> &who,
               const std::string &path) {
  if (!who)
    return false;
  auto uid = child_of(path, "users");
  return uid && *uid == who->uid;
}

} // namespace lc::livedb
