/*
 * Derives a gateway's health fields from its specification and compares them with a stored
 * document. Only the keys in kHealthKeys are added, replaced or removed.
 */
#include "sim/gateway_health.hpp"

#include "docstore/values.hpp"

namespace lc::sim {

using nlohmann::json;

namespace {
constexpr const char *kHealthKeys[] = {"firmware", "network", "wifi_ssid"};
}

json gateway_health_fields(const factory::GatewaySpec &g) {
  json out = json::object();
  if (!g.firmware.empty())
    out["firmware"] = g.firmware;
  if (g.network_type == "WIFI") {
    out["network"] = "wifi";
    if (!g.wifi_ssid.empty())
      out["wifi_ssid"] = g.wifi_ssid;
  } else if (g.network_type == "GSM") {
    out["network"] = "cellular";
  }
  return out;
}

std::optional<json> health_in_step(const json &fields,
                                   const factory::GatewaySpec &g) {
  // Converted to the document's typed form first, so that the comparison below sees equal values
  // as equal.
  const json wanted = docstore::fields_from_plain(gateway_health_fields(g));
  json out = fields.is_object() ? fields : json::object();
  bool changed = false;
  for (const char *key : kHealthKeys) {
    const auto want = wanted.find(key);
    const auto have = out.find(key);
    if (want == wanted.end()) {
      if (have != out.end()) {
        // A key that no longer applies goes: a gateway moved from WIFI to GSM loses its wifi_ssid.
        out.erase(have);
        changed = true;
      }
    } else if (have == out.end() || *have != *want) {
      out[key] = *want;
      changed = true;
    }
  }
  if (!changed)
    return std::nullopt;
  return out;
}

} // namespace lc::sim
