#pragma once
// The demo factory's fleet settings, written once when missing: the factory's
// names and switches, the shift plan, the worker roster (with the demo worker
// 999) and a registry with every panel on its machine.
#include <cstdint>

#include <nlohmann/json.hpp>

namespace lc::store {
class Store;
}

namespace lc::functions {

void seed_fleet(store::Store &store, const nlohmann::json &factory_file,
                std::int64_t now_ms);

} // namespace lc::functions
