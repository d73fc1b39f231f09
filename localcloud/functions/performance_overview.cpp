// getFactoryPerformanceOverview: the factory's last two complete calendar
// months side by side, from the machines' daily totals in the history. A
// month's summary is built once, off the I/O threads, and kept.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "docstore/values.hpp"
#include "functions/families.hpp"
#include "functions/fleet_access.hpp"
#include "functions/month_summary.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;

// One thread for every first build, so a burst of openings does not crowd the
// machine; it finishes its queue before the process ends.
class SummaryBuilds {
public:
  // The thread starts inside the constructor and uses the other members at once, so thread_ has to
  // stay the last member declared: members are initialised in that order.
  SummaryBuilds() : thread_([this] { run(); }) {}
  ~SummaryBuilds() {
    {
      std::lock_guard lock(mutex_);
      // Set under the lock so that the worker cannot test its condition, miss the change and then
      // sleep through the notification. The join then waits for all queued jobs.
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  SummaryBuilds(const SummaryBuilds &) = delete;
  SummaryBuilds &operator=(const SummaryBuilds &) = delete;

  // Jobs run one at a time in the order posted. A job must deal with its own exceptions, as one
  // escaping from run() would end the process.
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Reaching this with an empty queue means stopping_ is set. While jobs remain the loop goes
      // on, even during shutdown.
      if (jobs_.empty())
        return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // The lock is released while the job runs, so request threads can post without waiting for a
      // build.
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

// First reached only when plan_of found a month missing, hence after cache() was constructed.
// Statics are destroyed in reverse order, so the worker is joined while the cache it writes to
// still exists.
SummaryBuilds &builds() {
  static SummaryBuilds b;
  return b;
}

// Finished months by data folder, factory, coverage and month start: a
// complete month never changes.
class SummaryCache {
public:
  // Hands out a copy, so the caller can use the month after the lock is released.
  std::optional<json> find(const std::string &key) {
    std::lock_guard lock(mutex_);
    const auto it = months_.find(key);
    return it == months_.end() ? std::nullopt : std::optional(it->second);
  }
  void keep(const std::string &key, const json &month) {
    std::lock_guard lock(mutex_);
    // When two requests built the same month at once, emplace keeps the first result and ignores
    // the second.
    months_.emplace(key, month);
  }

private:
  std::mutex mutex_;
  std::map<std::string, json> months_;
};

SummaryCache &cache() {
  static SummaryCache c;
  return c;
}

struct MonthPlan {
  CalendarMonth month;
  bool limited = false;
  std::string key;
};

// Holds all that a build needs, by value or shared ownership, because the build may run on the
// worker thread after the call has returned. kept runs parallel to months; an empty entry marks a
// month still to be built.
struct OverviewPlan {
  std::string factory_name;
  TimeZone zone = TimeZone::utc();
  std::vector<SummaryMachine> machines;
  std::map<int, std::string> worker_names;
  std::shared_ptr<history::HistoryDb> history;
  std::vector<MonthPlan> months; // last, then prior; absent ones left out
  std::vector<std::optional<json>> kept;
};

std::vector<SummaryMachine> factory_machines(Call &call,
                                             const auth::Membership &m) {
  std::vector<SummaryMachine> out;
  for (const std::string &gw : m.gateway_ids) {
    const json doc = plain_document(call, "factory_configs/" + m.factory_id +
                                              "/gateways/" + gw);
    // Entries without a text node_id are skipped, since the history is looked up by it. A missing
    // name is tolerated and becomes empty.
    for (const json &machine : doc.value("machines", json::array()))
      if (machine.is_object() && machine.value("node_id", json()).is_string())
        out.push_back({gw, machine["node_id"].get<std::string>(),
                       machine.value("name", json()).is_string()
                           ? machine["name"].get<std::string>()
                           : std::string()});
  }
  return out;
}

std::map<int, std::string> worker_names(Call &call,
                                        const std::string &factory_id) {
  std::map<int, std::string> names;
  for (const auto &d : call.services.store.list_collection(
           "factory_configs/" + factory_id + "/operators")) {
    const json w = docstore::plain_from_fields(d.fields());
    // Asking for a json default lets the type be tested first; a typed default would throw on a
    // member of another type. If two operators share a number, the later one read wins.
    if (w.value("worker_id", json()).is_number_integer() &&
        w.value("name", json()).is_string())
      names[w["worker_id"].get<int>()] = w["name"].get<std::string>();
  }
  return names;
}

OverviewPlan plan_of(Call &call, const auth::Membership &m) {
  OverviewPlan p;
  const json factory = plain_document(call, "factory_configs/" + m.factory_id);
  p.factory_name = factory.value("name", json()).is_string()
                       ? factory["name"].get<std::string>()
                       : std::string();
  p.zone = factory_zone(call, m.factory_id);
  p.machines = factory_machines(call, m);
  p.worker_names = worker_names(call, m.factory_id);
  p.history = fleet_history(call);
  // A data folder without an origin has its whole history; one with it starts
  // there.
  const auto origin_text = p.history->meta("origin_ms");
  const std::int64_t origin = origin_text ? std::stoll(*origin_text) : 0;
  const std::int64_t now = call.services.clock.now_ms();
  for (int back = 1; back <= 2; ++back) {
    const CalendarMonth month = month_before(p.zone, now, back);
    // Going backwards, once a month ended before the history began, earlier ones did too. With now
    // in March and an origin of 10 February, February is kept as limited and January ends the
    // loop. Stopping here also keeps index 0 for the last month.
    if (origin >= month.end_ms)
      break;
    MonthPlan mp{month, origin > month.start_ms, {}};
    // The zone is part of the key because it decides where a month begins, and the origin because
    // it decides whether the month is limited.
    mp.key = call.services.data.root().string() + "|" + m.factory_id + "|" +
             p.zone.name() + "|" + std::to_string(origin) + "|" +
             std::to_string(month.start_ms);
    p.kept.push_back(cache().find(mp.key));
    p.months.push_back(std::move(mp));
  }
  return p;
}

json build_month(const OverviewPlan &p, const MonthPlan &mp) {
  std::vector<std::vector<history::MachineDay>> days;
  days.reserve(p.machines.size());
  // One entry is added per machine, in the order of p.machines, so that month_summary can pair the
  // two lists by index.
  for (const SummaryMachine &machine : p.machines)
    days.push_back(p.history->machine_days(machine.gateway, machine.node,
                                           mp.month.start_ms, mp.month.end_ms));
  json month =
      month_summary(mp.month, mp.limited, p.machines, days, p.worker_names);
  cache().keep(mp.key, month);
  return month;
}

Reply answer_of_plan(OverviewPlan &p) {
  json body = {{"factoryName", p.factory_name}};
  const char *names[] = {"lastMonth", "priorMonth"};
  const char *labels[] = {"lastMonthLabel", "priorMonthLabel"};
  // plan_of adds at most two months, which keeps i within both name arrays. A month outside the
  // history gets neither a summary nor a label in the answer.
  for (std::size_t i = 0; i < p.months.size(); ++i) {
    if (!p.kept[i])
      p.kept[i] = build_month(p, p.months[i]);
    body[names[i]] = *p.kept[i];
    body[labels[i]] = p.months[i].month.label;
  }
  return ok(std::move(body));
}

Reply get_performance_overview(Call &call) {
  if (trimmed_text(call.input, "factory_id").empty())
    return fail(status::bad_request, "Give the factory (factory_id).",
                "invalid-argument");
  auto member = member_of_requested_factory(call);
  if (auto *r = std::get_if<Reply>(&member))
    return *r;
  auto plan = std::make_shared<OverviewPlan>(
      plan_of(call, std::get<auth::Membership>(member)));
  // Also true when there are no months at all; the answer then carries just the factory name and
  // nothing is queued.
  const bool all_kept =
      std::all_of(plan->kept.begin(), plan->kept.end(),
                  [](const std::optional<json> &k) { return k.has_value(); });
  if (all_kept)
    return answer_of_plan(*plan);
  Reply r;
  // The plan is shared because std::function needs a copyable callable, and it stays alive until
  // the build is done. The done callback is called on the build thread, not on the one that took
  // the request.
  r.later = [plan](std::function<void(Reply)> done) {
    builds().post([plan, done = std::move(done)] {
      done(answer_of("getFactoryPerformanceOverview",
                     [&] { return answer_of_plan(*plan); }));
    });
  };
  return r;
}

} // namespace

void add_performance_overview(Functions &functions) {
  functions.emplace(
      "getFactoryPerformanceOverview",
      FunctionSpec{{server::http::verb::post}, true, get_performance_overview});
}

} // namespace lc::functions
