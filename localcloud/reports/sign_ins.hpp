#pragma once
// The factory's sign-ins as the panels recorded them (operator_shifts), by
// machine and clipped to a window.
#include <map>
#include <string>
#include <vector>

#include "reports/machine_timeline.hpp"

namespace lc::store {
class Store;
}

namespace lc::reports {

struct SignIn : TimeSpan {
  int worker = 0;
  std::string name; // as the sign-in recorded it
};

// "GATEWAY__NODE", upper case without blanks: how sign-ins name a machine.
std::string machine_key(std::string gateway, std::string node);

// Booked and called-off sign-ins are left out; each machine's list is by start.
std::map<std::string, std::vector<SignIn>>
read_sign_ins(store::Store &store, const std::string &factory_id,
              const TimeSpan &window);

} // namespace lc::reports
