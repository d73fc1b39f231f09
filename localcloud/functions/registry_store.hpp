#pragma once
// Where the machine registry lives: the registry state the front end listens to
// (registry_meta/state) and the machines themselves (registry_meta/machines,
// one document holding every machine of the factory, changed in one batch with
// the state).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lc::functions {

std::string registry_state_path(const std::string &factory_id);
std::string registry_machines_path(const std::string &factory_id);

// One stretch of time in which a panel served a machine.
struct PanelSegment {
  std::string gateway;
  std::string node;
  std::int64_t from_ms;
  std::int64_t to_ms;
};

// The panel stretches of a registry machine clipped to [from, to]; none when
// the registry does not know the machine.
std::optional<std::vector<PanelSegment>>
machine_segments(const nlohmann::json &machines_doc,
                 const std::string &machine_id, std::int64_t from_ms,
                 std::int64_t to_ms);

} // namespace lc::functions
