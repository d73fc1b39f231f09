/*
 * Reads a factory's sign-in documents and turns them into time spans per machine, cut to the
 * report's window. Each document passes a status check, then has its times brought to milliseconds
 * and clipped, and is dropped if no time or no worker is left. The rest are filed under a
 * normalised machine key, so a lookup has to build its key with the same function.
 */
#include "reports/sign_ins.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "docstore/values.hpp"
#include "store/store.hpp"

namespace lc::reports {
namespace {
using nlohmann::json;

// Values below 1e12 are taken as seconds: 1797292800 becomes 1797292800000. Anything that is not a
// positive number, NaN included, gives 0.
std::int64_t epoch_ms(const json &v) {
  if (!v.is_number())
    return 0;
  const double x = v.get<double>();
  if (!(x > 0))
    return 0;
  return static_cast<std::int64_t>(x < 1e12 ? x * 1000 : x);
}

} // namespace

std::string machine_key(std::string gateway, std::string node) {
  std::string key = gateway + "__" + node;
  key.erase(std::remove_if(key.begin(), key.end(),
                           [](unsigned char c) { return std::isspace(c); }),
            key.end());
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  return key;
}

std::map<std::string, std::vector<SignIn>>
read_sign_ins(store::Store &store, const std::string &factory_id,
              const TimeSpan &window) {
  std::map<std::string, std::vector<SignIn>> out;
  for (const store::Document &d : store.list_collection(
           "factory_configs/" + factory_id + "/operator_shifts")) {
    const json s = docstore::plain_from_fields(d.fields());
    // A booked or called-off sign-in is no time anyone worked.
    const json status = s.value("status", json());
    if (status == "scheduled" || status == "cancelled")
      continue;
    const std::int64_t start = epoch_ms(s.value("start_time", json()));
    // A missing or null end is an open sign-in and runs to the window's end; an unreadable one
    // becomes 0 and is dropped below.
    const std::int64_t end = s.contains("end_time") && !s["end_time"].is_null()
                                 ? epoch_ms(s["end_time"])
                                 : window.end_ms;
    SignIn in;
    in.start_ms = std::max(start, window.start_ms);
    in.end_ms = std::min(end, window.end_ms);
    const json id = s.value("worker_id", json());
    in.worker = id.is_number() ? id.get<int>() : 0;
    in.name = s.value("worker_name", json()).is_string()
                  ? s["worker_name"].get<std::string>()
                  : "";
    // The unclipped start is tested, because clipping has already lifted a missing start of 0 to
    // the window's start.
    if (start <= 0 || in.end_ms <= in.start_ms || in.worker <= 0)
      continue;
    const auto text = [&](const char *k) {
      return s.value(k, json()).is_string() ? s[k].get<std::string>() : "";
    };
    out[machine_key(text("gateway_uid"), text("slave_uid"))].push_back(in);
  }
  for (auto &[key, list] : out)
    std::sort(list.begin(), list.end(), [](const SignIn &a, const SignIn &b) {
      return a.start_ms < b.start_ms;
    });
  return out;
}

} // namespace lc::reports
