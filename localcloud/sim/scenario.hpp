#pragma once
// States that tests, demos and the developer can force on a machine or a
// gateway.
#include <optional>
#include <string>
#include <string_view>

namespace lc::sim {

enum class Scenario {
  Auto, // back to the random course
  Running,
  Starting,
  Inching,
  IdleNoReason, // stopped, a worker signed in
  IdleNoWorker, // stopped, nobody signed in
  Fault,        // one fault bit (the bit is given separately)
  DspcWiring,   // the DSP-C wiring pattern
  RollComplete, // counter reached the set value, waiting for the doff
  Doff,         // take the roll off now
  IncompleteDoff,
  SpeedUnknown,
  PanelSilent,
  Held,
  Restart,
  RecorderGap,   // marks the machine's recorder history as incomplete
  GatewaySilent, // gateway-wide
  Relay,         // gateway-wide: a neighbour carries this gateway's panels
  FactorySilent, // every gateway
  NewPanel,      // gateway-wide: a panel waits to be set up (node id optional)
  ReplacePanel,  // the machine's panel dies and a new one waits in its place
  SignIn,        // a worker types their code on the panel
  SignOut,       // the signed-in worker leaves the panel
};

std::optional<Scenario> parse_scenario(std::string_view name);
std::string_view scenario_name(Scenario s);
bool is_gateway_scenario(Scenario s);

} // namespace lc::sim
