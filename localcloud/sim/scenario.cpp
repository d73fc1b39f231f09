/*
 * Translates between Scenario values and their text names by scanning one shared table in both
 * directions, and picks out the scenarios that are aimed at gateways instead of a single machine.
 */
#include "sim/scenario.hpp"

#include <array>
#include <utility>

namespace lc::sim {
namespace {

// A new enumerator needs a row here and a larger array size. Without a row its name cannot be
// parsed, and scenario_name reports it as "auto".
constexpr std::array<std::pair<Scenario, std::string_view>, 23> kNames{{
    {Scenario::Auto, "auto"},
    {Scenario::Running, "running"},
    {Scenario::Starting, "starting"},
    {Scenario::Inching, "inching"},
    {Scenario::IdleNoReason, "idle"},
    {Scenario::IdleNoWorker, "idle_no_worker"},
    {Scenario::Fault, "fault"},
    {Scenario::DspcWiring, "dspc_wiring"},
    {Scenario::RollComplete, "roll_complete"},
    {Scenario::Doff, "doff"},
    {Scenario::IncompleteDoff, "incomplete_doff"},
    {Scenario::SpeedUnknown, "speed_unknown"},
    {Scenario::PanelSilent, "panel_silent"},
    {Scenario::Held, "held"},
    {Scenario::Restart, "restart"},
    {Scenario::RecorderGap, "recorder_gap"},
    {Scenario::GatewaySilent, "gateway_silent"},
    {Scenario::Relay, "relay"},
    {Scenario::FactorySilent, "factory_silent"},
    {Scenario::NewPanel, "new_panel"},
    {Scenario::ReplacePanel, "replace_panel"},
    {Scenario::SignIn, "sign_in"},
    {Scenario::SignOut, "sign_out"},
}};

} // namespace

// The match is exact and case-sensitive. An unknown name gives nullopt, which keeps a typo
// distinct from a real "auto".
std::optional<Scenario> parse_scenario(std::string_view name) {
  for (const auto &[s, n] : kNames)
    if (n == name)
      return s;
  return std::nullopt;
}

std::string_view scenario_name(Scenario s) {
  for (const auto &[v, n] : kNames)
    if (v == s)
      return n;
  return "auto";
}

bool is_gateway_scenario(Scenario s) {
  return s == Scenario::GatewaySilent || s == Scenario::Relay ||
         s == Scenario::FactorySilent;
}

} // namespace lc::sim
