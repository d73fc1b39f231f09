#pragma once
// What the orders function accepts: each request field checked against the
// same limits the order wizard holds the user to, with the wizard's own
// sentences, and turned into the stored form (weights in grams).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lc::orders {

// A request that cannot be taken; the sentence is for the user (answered 400).
struct BadOrderInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr std::int64_t kMaxTargetG = 1'000'000'000;
constexpr std::int64_t kMaxSampleRev = 1'000'000;
constexpr std::size_t kMaxFields = 20;
constexpr std::size_t kMaxMachines = 50;

struct Sample {
  std::int64_t sample_g = 0;
  std::int64_t sample_rev = 0;
};

struct MachineRequest {
  std::string gateway_uid;
  std::string slave_uid;
  bool now = false; // "now" counts at once; "next_roll" waits for the doff
  std::optional<double> planned_rpm;
};

// create: name, fields, unit, target_g, sample_g, sample_rev, due_date (null
// when none) and notes.
nlohmann::json read_new_order(const nlohmann::json &in);
// update: only the fields the request gives, in the stored form.
nlohmann::json read_order_changes(const nlohmann::json &in);
// {weight_value (kg), unit "kg", revolutions}.
Sample read_sample(const nlohmann::json &sample);
// A planned speed (1 to 99.9, one decimal), none for null.
std::optional<double> read_planned_rpm(const nlohmann::json &value);
// assignMachines' list: 1 to 50 machines, each named once.
std::vector<MachineRequest> read_machines(const nlohmann::json &machines);
// The order alerts as they are stored: presets with `on` and `delivery`, the
// custom rule or null.
nlohmann::json normalized_alerts(const nlohmann::json &alerts);

} // namespace lc::orders
