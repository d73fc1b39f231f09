/*
 * Grants local admin access when a request's key header equals the configured key, refusing an
 * empty value first.
 */
#include "server/services.hpp"

#include "common/crypto.hpp"
#include "server/http_types.hpp"

namespace lc::server {
bool is_local_admin(const Services &services, const Incoming &request) {
  const std::string key = request.header("X-Zuvo-Local-Key");
  return !key.empty() &&
         crypto::equal(key, services.data.settings().local_admin_key);
}
} // namespace lc::server
