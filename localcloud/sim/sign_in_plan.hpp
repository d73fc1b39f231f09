#pragma once
// Who works which machine when: every worker belongs to one shift's crew and
// minds a row of machines in it, signing in at the start of that shift and
// handing over at its end, with a weekly day off (crew mates cover), now and
// then a signed-out break, a rare mid-shift change and the demo code 999 once
// in a while. The night shift mans a quarter of the floor. Every choice is a
// hash of the worker or the machine and the shift, so the course does not
// depend on the step size.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "factory/factory_spec.hpp"
#include "factory/shift_calendar.hpp"
#include "sim/machine.hpp"

namespace lc::sim {

using factory::kDemoWorkerId;

struct PlannedShift {
  int index = 0; // position in the timetable
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  bool night = false;
  std::string label;
  std::int64_t day = 0; // local date of the start, in days since 1970-01-01
};

// Whether the shift's hours run into the next day.
bool runs_past_midnight(const factory::ShiftDef &shift);

class ShiftRoster {
public:
  ShiftRoster(const factory::FactorySpec &spec,
              const factory::ShiftTimetable &timetable, std::uint64_t seed);

  // The worker the plan puts on the machine at `t_ms` (0: nobody).
  int planned_operator(const factory::MachineIdentity &id,
                       const std::optional<PlannedShift> &shift,
                       std::int64_t t_ms) const;
  // The crew member who minds the machine on the shift's day, covering for a
  // crew mate off that day (0: the crew is all off).
  int minder(const factory::MachineIdentity &id,
             const PlannedShift &shift) const;
  bool is_day_off(int worker, std::int64_t day) const;

private:
  bool mans(const factory::MachineIdentity &id, const PlannedShift &s) const;
  // The crew mate of `worker` working the shift's day, other than `not_this`.
  int crew_mate(const PlannedShift &shift, int worker, double u) const;
  bool on_break(int worker, const PlannedShift &shift, std::int64_t t) const;

  std::uint64_t seed_;
  // Without a roster every machine has the demo worker on every shift.
  bool rostered_;
  std::vector<std::vector<int>> crews_; // by shift index
  // Machine ("gateway/node") to its usual minder's place in each crew.
  std::map<std::string, std::vector<std::size_t>> rows_;
};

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
