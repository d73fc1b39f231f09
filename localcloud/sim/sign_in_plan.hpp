#pragma once
// Who works which machine when: workers sign in at the start of their shift on
// their usual machine and hand over at its end, with a rare mid-shift change,
// now and then a stretch with nobody signed in, and the demo code 999 once in a
// while. The night shift mans a quarter of the floor. Every choice is a hash
// of the machine and the shift, so the course does not depend on the step
// size.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/machine.hpp"

namespace lc::sim {

inline constexpr int kDemoWorkerId = 999;

struct PlannedShift {
  int index = 0; // position in the timetable
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  bool night = false;
  std::string label;
};

// The worker the plan puts on the machine at `t_ms` (0: nobody).
int planned_operator(const factory::MachineIdentity &id,
                     const std::optional<PlannedShift> &shift,
                     std::uint64_t seed, std::int64_t t_ms);

// A sign-in not yet written as completed.
struct SignIn {
  std::string id;
  int worker_id = 0;
  std::string worker_name;
  std::string shift_name;
  std::int64_t start_ms = 0;
};

std::string sign_in_id(const factory::MachineIdentity &id,
                       std::int64_t start_ms, const char *kind = "");
// The document of factory_configs/{F}/operator_shifts/{id}; `end_ms` set for a
// completed sign-in. "scheduled" and "cancelled" sign-ins carry no end.
nlohmann::json sign_in_document(const factory::MachineIdentity &machine,
                                const SignIn &in, const std::string &status,
                                std::optional<std::int64_t> end_ms);

} // namespace lc::sim
