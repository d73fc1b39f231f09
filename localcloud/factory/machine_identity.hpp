#pragma once
// What a machine of the factory is, as the factory file names it: where its
// panel sits, what it is and how it is set up. What it does while it runs is
// the simulator's (sim/machine.hpp).
#include <string>
#include <vector>

namespace lc::factory {

struct MachineIdentity {
  std::string gateway;
  std::string node;
  std::string name;
  bool dspc = false;
  bool recorder = true;
  std::string product_key; // "ch_panel", "dspc_display", ...
  int serial = 1;
  double desired_rpm = 26;
  int set_value = 1200;
  std::string fw_version = "4.2.1";
  std::vector<int>
      workers; // worker ids who may sign in here; the first is the usual one
};

} // namespace lc::factory
