#include "sim/sign_in_plan.hpp"

#include <algorithm>

#include "factory/rng.hpp"

namespace lc::sim {
namespace {

constexpr std::int64_t kMinute = 60'000;

// Each value of which gives a separate draw from the same hash. Reusing a number for a second
// decision on the same hash would tie the two together.
double draw(std::uint64_t h, int which) {
  return factory::unit_from_hash(
      factory::splitmix64(h + static_cast<std::uint64_t>(which)));
}

// One signed-out break in about twelve shifts: most breaks are taken signed
// in while a crew mate keeps an eye on the row, and every signed-out one adds
// sign-ins on each machine of the row, which five weeks of history must keep
// well under the dashboard's limit.
constexpr double kSignedOutBreakShare = 0.08;
constexpr double kNightMannedShare = 0.25;

std::string machine_key(const factory::MachineIdentity &id) {
  return id.gateway + "/" + id.node;
}

// Hands the workers out one at a time: first one to every shift with machines
// to man, then each to the crew with the most machines per member so far.
std::vector<std::size_t> crew_sizes(const std::vector<std::size_t> &loads,
                                    std::size_t workers) {
  std::vector<std::size_t> sizes(loads.size(), 0);
  // Compares machines per member as if each crew had one more, cross-multiplied to stay in
  // integers. Loads 40, 40, 10 with five workers end as crews of 2, 2 and 1.
  const auto busier = [&](std::size_t i, std::size_t than) {
    // A crew without members goes first, but only between shifts that both have machines; a shift
    // with no load must not take a worker this way.
    if ((sizes[i] == 0) != (sizes[than] == 0) && loads[i] > 0 &&
        loads[than] > 0)
      return sizes[i] == 0;
    return loads[i] * (sizes[than] + 1) > loads[than] * (sizes[i] + 1);
  };
  for (std::size_t given = 0; given < workers && !loads.empty(); ++given) {
    std::size_t busiest = 0;
    // The comparison is strict, so a tie goes to the earlier shift.
    for (std::size_t i = 1; i < loads.size(); ++i)
      if (busier(i, busiest))
        busiest = i;
    ++sizes[busiest];
  }
  return sizes;
}

} // namespace

// An end of 0 is midnight itself and does not count as past it: 14:00 to 0 is false, 22:00 to
// 06:00 is true.
bool runs_past_midnight(const factory::ShiftDef &shift) {
  return shift.end_min > 0 && shift.end_min <= shift.start_min;
}

ShiftRoster::ShiftRoster(const factory::FactorySpec &spec,
                         const factory::ShiftTimetable &timetable,
                         std::uint64_t seed)
    : seed_(seed), rostered_(!spec.workers.empty()) {
  std::vector<const factory::MachineIdentity *> machines;
  for (const factory::GatewaySpec &g : spec.gateways)
    for (const factory::MachineIdentity &m : g.machines)
      machines.push_back(&m);
  std::vector<std::vector<const factory::MachineIdentity *>> manned;
  std::vector<std::size_t> loads;
  for (std::size_t s = 0; s < timetable.shifts.size(); ++s) {
    // Only the night flag matters to mans(), so the times can stay 0.
    const PlannedShift probe{static_cast<int>(s),
                             0,
                             0,
                             runs_past_midnight(timetable.shifts[s]),
                             "",
                             0};
    manned.emplace_back();
    for (const factory::MachineIdentity *m : machines)
      if (mans(*m, probe))
        manned.back().push_back(m);
    loads.push_back(manned.back().size());
  }
  const std::vector<std::size_t> sizes = crew_sizes(loads, spec.workers.size());
  std::size_t next = 0;
  crews_.resize(sizes.size());
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    // The sizes add up to the number of workers, so next stays in range and each entry of the
    // worker list lands in exactly one crew.
    for (std::size_t k = 0; k < sizes[s]; ++k)
      crews_[s].push_back(spec.workers[next++].id);
    // A worker minds a row of neighbouring machines.
    for (std::size_t j = 0; j < manned[s].size() && sizes[s] > 0; ++j) {
      std::vector<std::size_t> &places = rows_[machine_key(*manned[s][j])];
      places.resize(sizes.size(), 0);
      // Splits the machines, in spec order, into contiguous runs of nearly equal length. Ten
      // machines and three workers give places 0 for j 0 to 3, 1 for 4 to 6 and 2 for 7 to 9.
      places[s] = j * sizes[s] / manned[s].size();
    }
  }
}

// The date is not part of the hash, so the same machines are manned on every night shift.
bool ShiftRoster::mans(const factory::MachineIdentity &id,
                       const PlannedShift &s) const {
  return !s.night || factory::unit_from_hash(factory::hash_text(
                         machine_key(id), seed_ ^ 0x4e16)) < kNightMannedShare;
}

bool ShiftRoster::is_day_off(int worker, std::int64_t day) const {
  const std::uint64_t h = factory::hash_text(std::to_string(worker), seed_);
  // Sunday is 0, so day 0 gives 4 and day 3 gives 0. The second modulo keeps days before 1970 in
  // range.
  const std::int64_t weekday = ((day + 4) % 7 + 7) % 7; // 1970-01-01: Thursday
  if (static_cast<std::int64_t>(h % 7) == weekday)
    return true;
  // Now and then a worker is away on leave or ill.
  return draw(h + static_cast<std::uint64_t>(day) * 0x9e37, 1) < 0.03;
}

// Finds the crew member responsible for a machine on the shift's day, before any of the chance
// events in planned_operator.
int ShiftRoster::minder(const factory::MachineIdentity &id,
                        const PlannedShift &shift) const {
  const std::size_t s = static_cast<std::size_t>(shift.index);
  // Without any workers in the spec, the machine's own first worker is used. With a roster, an
  // empty crew means nobody.
  if (s >= crews_.size() || crews_[s].empty())
    return rostered_ || id.workers.empty() ? 0 : id.workers.front();
  const std::vector<int> &crew = crews_[s];
  const auto row = rows_.find(machine_key(id));
  // The hash serves machines that got no row in the constructor, and still gives each a fixed
  // place.
  const std::size_t usual =
      row != rows_.end()
          ? row->second[s]
          : factory::hash_text(machine_key(id), seed_) % crew.size();
  // When the usual worker is off, the next in the crew steps in, wrapping at the end. The result
  // is 0 only if the whole crew is off.
  for (std::size_t k = 0; k < crew.size(); ++k) {
    const int worker = crew[(usual + k) % crew.size()];
    if (!is_day_off(worker, shift.day))
      return worker;
  }
  return 0;
}

int ShiftRoster::crew_mate(const PlannedShift &shift, int worker,
                           double u) const {
  const std::size_t s = static_cast<std::size_t>(shift.index);
  std::vector<int> mates;
  if (s < crews_.size())
    for (int w : crews_[s])
      if (w != worker && !is_day_off(w, shift.day))
        mates.push_back(w);
  // With no mate available the worker stays, so callers need no special case.
  if (mates.empty())
    return worker;
  // The modulo keeps the index valid even if u were to reach 1.
  return mates[static_cast<std::size_t>(u * static_cast<double>(mates.size())) %
               mates.size()];
}

bool ShiftRoster::on_break(int worker, const PlannedShift &shift,
                           std::int64_t t) const {
  // The machine is not part of the hash, so a worker on break is signed out of all their machines
  // at the same time.
  const std::uint64_t h = factory::hash_text(
      std::to_string(worker) + "@" + std::to_string(shift.start_ms), seed_);
  if (draw(h, 0) >= kSignedOutBreakShare)
    return false;
  const std::int64_t length = shift.end_ms - shift.start_ms;
  // Draws of 0.5 start the break halfway through the shift and make it last 32 minutes.
  const std::int64_t from =
      shift.start_ms + static_cast<std::int64_t>(static_cast<double>(length) *
                                                 (0.4 + 0.2 * draw(h, 1)));
  const std::int64_t until =
      from + (20 + static_cast<std::int64_t>(draw(h, 2) * 25)) * kMinute;
  return t >= from && t < until;
}

int ShiftRoster::planned_operator(const factory::MachineIdentity &id,
                                  const std::optional<PlannedShift> &shift,
                                  std::int64_t t_ms) const {
  if (!shift || id.workers.empty() || !mans(id, *shift))
    return 0;
  // The hash leaves out t_ms, so the draws hold for the whole shift and the operator does not
  // flicker between calls.
  const std::uint64_t h = factory::hash_text(
      machine_key(id) + "@" + std::to_string(shift->start_ms), seed_);
  const std::int64_t length = shift->end_ms - shift->start_ms;
  if (draw(h, 0) < 0.04)
    return 0; // nobody came for this machine
  // Signing in takes the first minutes of the shift; handing over happens at
  // its end.
  if (t_ms <
      shift->start_ms + static_cast<std::int64_t>(draw(h, 1) * 8) * kMinute)
    return 0;
  const int usual = minder(id, *shift);
  if (usual == 0)
    return 0;
  // Below 0.02 the demo worker signs in, up to 0.9 the usual one, and above that a mate; 0.95
  // picks a mate.
  const double who = draw(h, 2);
  int worker = who < 0.02  ? kDemoWorkerId
               : who < 0.9 ? usual
                           : crew_mate(*shift, usual, draw(h, 3));
  // In a few shifts someone else takes over between 30% and 70% of the way through and stays to
  // the end. The mate is chosen relative to whoever was signed in, so the usual worker can come
  // back this way.
  if (draw(h, 7) < 0.03 &&
      t_ms >= shift->start_ms +
                  static_cast<std::int64_t>(static_cast<double>(length) *
                                            (0.3 + 0.4 * draw(h, 8))))
    worker = crew_mate(*shift, worker, draw(h, 9));
  // The break is checked last, because it belongs to the worker who holds the machine at this
  // moment.
  return on_break(worker, *shift, t_ms) ? 0 : worker;
}

// The start time keeps successive sign-ins on one machine apart.
std::string sign_in_id(const factory::MachineIdentity &id,
                       std::int64_t start_ms, const char *kind) {
  return id.gateway + "-" + id.node + "-" + std::to_string(start_ms) + kind;
}

nlohmann::json sign_in_document(const factory::MachineIdentity &machine,
                                const SignIn &in, const std::string &status,
                                std::optional<std::int64_t> end_ms) {
  nlohmann::json doc = {
      {"slave_uid", machine.node},   {"gateway_uid", machine.gateway},
      {"worker_id", in.worker_id},   {"worker_name", in.worker_name},
      {"shift_name", in.shift_name}, {"start_time", in.start_ms},
      {"end_time", nullptr},         {"status", status},
      {"source", "panel_code"}};
  // A sign-in still in progress keeps a null end_time and has no duration_ms field.
  if (end_ms) {
    doc["end_time"] = *end_ms;
    // An end before the start gives a duration of 0, not a negative one, while end_time keeps the
    // value passed in.
    doc["duration_ms"] = std::max<std::int64_t>(0, *end_ms - in.start_ms);
  }
  return doc;
}

} // namespace lc::sim
