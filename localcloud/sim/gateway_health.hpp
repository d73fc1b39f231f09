#pragma once
// What a gateway's own document says about its health: its firmware, whether
// it reports over Wi-Fi or the cellular network, and which Wi-Fi. The support
// staff's panel reads these beside the live reports.
#include <optional>

#include <nlohmann/json.hpp>

#include "factory/factory_spec.hpp"

namespace lc::sim {

// The plain fields ("firmware", "network" "wifi" or "cellular", "wifi_ssid");
// one the gateway does not report is left out (a wired gateway has no network
// of these two).
nlohmann::json gateway_health_fields(const factory::GatewaySpec &g);

// The document's typed fields with its health brought in step with the
// gateway, every other field as it was; none when they already are.
std::optional<nlohmann::json> health_in_step(const nlohmann::json &fields,
                                             const factory::GatewaySpec &g);

} // namespace lc::sim
