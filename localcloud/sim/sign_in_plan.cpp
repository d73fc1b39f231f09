#include "sim/sign_in_plan.hpp"

#include <algorithm>

#include "factory/rng.hpp"

namespace lc::sim {
namespace {

constexpr std::int64_t kMinute = 60'000;

double draw(std::uint64_t h, int which) {
  return factory::unit_from_hash(
      factory::splitmix64(h + static_cast<std::uint64_t>(which)));
}

int other_worker(const factory::MachineIdentity &id, int not_this, double u) {
  std::vector<int> others;
  for (int w : id.workers)
    if (w != not_this && w != kDemoWorkerId)
      others.push_back(w);
  if (others.empty())
    return not_this;
  return others[static_cast<std::size_t>(u *
                                         static_cast<double>(others.size())) %
                others.size()];
}

} // namespace

int planned_operator(const factory::MachineIdentity &id,
                     const std::optional<PlannedShift> &shift,
                     std::uint64_t seed, std::int64_t t_ms) {
  if (!shift || id.workers.empty())
    return 0;
  const std::string machine = id.gateway + "/" + id.node;
  if (shift->night && factory::unit_from_hash(
                          factory::hash_text(machine, seed ^ 0x4e16)) >= 0.25)
    return 0;
  const std::uint64_t h =
      factory::hash_text(machine + "@" + std::to_string(shift->start_ms), seed);
  const std::int64_t length = shift->end_ms - shift->start_ms;
  if (draw(h, 0) < 0.04)
    return 0; // nobody came for this machine
  // Signing in takes the first minutes of the shift; handing over happens at
  // its end.
  if (t_ms <
      shift->start_ms + static_cast<std::int64_t>(draw(h, 1) * 8) * kMinute)
    return 0;
  const double who = draw(h, 2);
  int worker = who < 0.02  ? kDemoWorkerId
               : who < 0.9 ? id.workers.front()
                           : other_worker(id, id.workers.front(), draw(h, 3));
  if (draw(h, 4) < 0.05) {
    const std::int64_t from =
        shift->start_ms +
        static_cast<std::int64_t>(length * (0.2 + 0.5 * draw(h, 5)));
    const std::int64_t until =
        from + (20 + static_cast<std::int64_t>(draw(h, 6) * 40)) * kMinute;
    if (t_ms >= from && t_ms < until)
      return 0;
  }
  if (draw(h, 7) < 0.03 &&
      t_ms >= shift->start_ms +
                  static_cast<std::int64_t>(length * (0.3 + 0.4 * draw(h, 8))))
    worker = other_worker(id, worker, draw(h, 9));
  return worker;
}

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
  if (end_ms) {
    doc["end_time"] = *end_ms;
    doc["duration_ms"] = std::max<std::int64_t>(0, *end_ms - in.start_ms);
  }
  return doc;
}

} // namespace lc::sim
