#pragma once
// Where the speed-sensor incidents of a factory are kept, for the function
// that lists and decides them and for what opens and closes them.
#include <string>

namespace lc::functions {

// "factory_configs/{factory}/sensor_incidents"
std::string sensor_incidents_path(const std::string &factory_id);

} // namespace lc::functions
