#include "server/services.hpp"

#include <algorithm>

namespace lc::server {
namespace {
std::vector<ModuleEntry> &registry() {
  static std::vector<ModuleEntry> modules;
  return modules;
}
} // namespace

ModuleRegistration::ModuleRegistration(std::string name, int order,
                                       ModuleStart start) {
  registry().push_back({std::move(name), order, std::move(start)});
}

std::vector<ModuleEntry> registered_modules() {
  auto modules = registry();
  std::stable_sort(
      modules.begin(), modules.end(),
      [](const auto &a, const auto &b) { return a.order < b.order; });
  return modules;
}

} // namespace lc::server

#include "common/crypto.hpp"
#include "server/http_types.hpp"

namespace lc::server {
bool is_local_admin(const Services &services, const Incoming &request) {
  const std::string key = request.header("X-Zuvo-Local-Key");
  return !key.empty() &&
         crypto::equal(key, services.data.settings().local_admin_key);
}
} // namespace lc::server
