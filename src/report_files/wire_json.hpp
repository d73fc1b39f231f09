#pragma once

#include <nlohmann/json.hpp>

namespace zuvo::report_files {

// Wire records keep the key order they are written in.
using Json = nlohmann::ordered_json;

}  // namespace zuvo::report_files
