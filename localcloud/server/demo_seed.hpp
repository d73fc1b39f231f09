#pragma once
// The demo factory: on first start (and whenever the owner account is missing) it
// creates the owner account from settings.json, the owner's users/{uid} document, the
// factory document and one document per gateway, from localcloud/demo/factory.json.
#include <nlohmann/json.hpp>

#include "server/services.hpp"

namespace lc::server {

// The seed compiled into the program.
const nlohmann::json& demo_factory();
// Answers the owner's uid.
std::string seed_demo_factory(Services& services, const nlohmann::json& factory);

}  // namespace lc::server
