/*
 * Checks the JSON of order requests and returns values ready to store, or throws BadOrderInput at
 * the first thing it refuses, so a caller gets a whole result or none. The readers for a new order
 * and for changes share the helpers for name, rows, target, due date and notes, which keeps both
 * to the same limits. Texts go through text_field, which trims them. Alerts are treated more
 * gently: unknown or missing choices fall back to defaults, and apart from a wrong outer shape
 * just an enabled rule's number is refused.
 */
#include "orders/order_input.hpp"

#include <cmath>
#include <cstdio>
#include <set>

#include "common/civil_time.hpp"

namespace lc::orders {
namespace {
using nlohmann::json;

std::string trim(const std::string &s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The text at key, trimmed; `missing` when absent or null. Anything else that
// is not a text is refused with the sentence.
std::string text_field(const json &in, const char *key,
                       const std::string &sentence) {
  // contains() is false for JSON that is not an object, so such input reads as an absent field
  // instead of raising a type error.
  if (!in.contains(key) || in[key].is_null())
    return {};
  if (!in[key].is_string())
    throw BadOrderInput(sentence);
  return trim(in[key].get<std::string>());
}

double number_field(const json &in, const char *key,
                    const std::string &sentence) {
  if (!in.is_object() || !in.contains(key) || !in[key].is_number())
    throw BadOrderInput(sentence);
  const double v = in[key].get<double>();
  if (!std::isfinite(v))
    throw BadOrderInput(sentence);
  return v;
}

std::string read_name(const json &in) {
  const std::string name = text_field(in, "name", "The order needs a name.");
  if (name.empty())
    throw BadOrderInput("The order needs a name.");
  return name;
}

json read_fields(const json &in) {
  if (!in.contains("fields") || in["fields"].is_null())
    return json::array();
  const json &rows = in["fields"];
  if (!rows.is_array())
    throw BadOrderInput("The order's rows have to be a list.");
  if (rows.size() > kMaxFields)
    throw BadOrderInput("An order has at most 20 rows.");
  json out = json::array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].is_object())
      throw BadOrderInput("Each row needs a title and a value.");
    const std::string label =
        text_field(rows[i], "label", "Each row needs a title and a value.");
    const std::string value =
        text_field(rows[i], "value", "Each row needs a title and a value.");
    // This check comes before the title's, so a row left blank or holding just a title disappears
    // quietly, while a value without a title is refused.
    if (value.empty())
      continue;
    // The row is named by its place in the request, counted from 1 with dropped rows included, so
    // the number matches what was sent.
    if (label.empty())
      throw BadOrderInput("Give row " + std::to_string(i + 1) + " a title.");
    out.push_back({{"label", label}, {"value", value}});
  }
  return out;
}

// {unit, target_g}.
std::pair<std::string, std::int64_t> read_target(const json &in) {
  const std::string weight =
      "The order needs a weight above zero, and below 1,000 tonnes.";
  if (!in.contains("target") || !in["target"].is_object())
    throw BadOrderInput(weight);
  const json &t = in["target"];
  const std::string unit =
      text_field(t, "unit", "The order's unit has to be kg or ton.");
  if (unit != "kg" && unit != "ton")
    throw BadOrderInput("The order's unit has to be kg or ton.");
  const double value = number_field(t, "value", weight);
  // 1.5 ton becomes 1,500,000 g and 2.25 kg becomes 2,250 g; 0.0004 kg rounds to 0 and fails the
  // next check.
  const double grams = std::round(value * (unit == "ton" ? 1e6 : 1e3));
  if (!(grams > 0) || grams > static_cast<double>(kMaxTargetG))
    throw BadOrderInput(weight);
  return {unit, static_cast<std::int64_t>(grams)};
}

json read_due_date(const json &in) {
  const std::string form = "Write the due date as year-month-day, like "
                           "2026-09-30 — or leave it empty.";
  const std::string due = text_field(in, "due_date", form);
  if (due.empty())
    return nullptr;
  // The shape is checked by hand first, so that 30/9/2026 gets the sentence about the form, and a
  // well-shaped date that parse_day_key turns down gets the one about the day and month. The
  // length test has to lead, because due[4] and due[7] need those characters to exist.
  bool shaped = due.size() == 10 && due[4] == '-' && due[7] == '-';
  for (std::size_t i = 0; shaped && i < due.size(); ++i)
    if (i != 4 && i != 7 && (due[i] < '0' || due[i] > '9'))
      shaped = false;
  if (!shaped)
    throw BadOrderInput(form);
  if (!parse_day_key(due))
    throw BadOrderInput("That date does not exist. Check the day and the "
                        "month, or leave it empty.");
  return due;
}

std::string read_notes(const json &in) {
  return text_field(in, "notes", "The notes have to be a text.");
}

} // namespace

Sample read_sample(const json &sample) {
  const std::string needed = "Weigh one roll and type what it weighed and how "
                             "many revolutions it took.";
  if (!sample.is_object())
    throw BadOrderInput(needed);
  // A missing unit reads as empty text and is refused too; kg is not assumed.
  if (text_field(sample, "unit", "The weighed roll is given in kg.") != "kg")
    throw BadOrderInput("The weighed roll is given in kg.");
  const double kg = number_field(sample, "weight_value", needed);
  const double rev = number_field(sample, "revolutions", needed);
  Sample s;
  s.sample_g = static_cast<std::int64_t>(std::round(kg * 1000));
  if (!(kg * 1000 < 1e12) || s.sample_g <= 0)
    throw BadOrderInput("The sample roll needs a weight above zero.");
  // A fraction such as 10.5 is refused, not rounded, so the cast below loses nothing.
  if (rev < 1 || rev != std::floor(rev))
    throw BadOrderInput(
        "The sample roll needs a whole number of revolutions, at least 1.");
  if (rev > static_cast<double>(kMaxSampleRev))
    throw BadOrderInput("Revolutions cannot be above 1000000.");
  s.sample_rev = static_cast<std::int64_t>(rev);
  // 20 kg over 1,000 revolutions is 20,000 / 1,000 = 20 g per revolution. Exactly 0.5 and exactly
  // 500 still pass, and the revolutions are at least 1 here, so the divisor is not zero.
  const double per_rev =
      static_cast<double>(s.sample_g) / static_cast<double>(s.sample_rev);
  char g[32];
  if (per_rev < 0.5) {
    std::snprintf(g, sizeof g, "%.3f", per_rev);
    throw BadOrderInput(std::string("That works out at ") + g +
                        " g per revolution, which is too light to be a real "
                        "roll. Was the weight typed in grams instead of kg?");
  }
  if (per_rev > 500) {
    std::snprintf(g, sizeof g, "%.0f", per_rev);
    throw BadOrderInput(std::string("That works out at ") + g +
                        " g per revolution, which is too heavy to be a real "
                        "roll. Check the weight and the revolutions.");
  }
  return s;
}

json read_new_order(const json &in) {
  // The fields are read in a fixed order and the first bad one ends the call, so the user sees one
  // sentence at a time. read_name also turns away input that is not an object, which in.value()
  // below would answer with a type error.
  json order = {{"name", read_name(in)}, {"fields", read_fields(in)}};
  const auto [unit, target_g] = read_target(in);
  order["unit"] = unit;
  order["target_g"] = target_g;
  const Sample s = read_sample(in.value("sample", json()));
  order["sample_g"] = s.sample_g;
  order["sample_rev"] = s.sample_rev;
  order["due_date"] = read_due_date(in);
  order["notes"] = read_notes(in);
  return order;
}

// A key's presence decides, not its value: a null due_date gives null, null notes an empty text
// and null fields an empty list, while a null name is refused because an order must keep one. A
// sample sent here is ignored.
json read_order_changes(const json &in) {
  json changes = json::object();
  if (in.contains("name"))
    changes["name"] = read_name(in);
  if (in.contains("fields"))
    changes["fields"] = read_fields(in);
  if (in.contains("target")) {
    const auto [unit, target_g] = read_target(in);
    changes["unit"] = unit;
    changes["target_g"] = target_g;
  }
  if (in.contains("due_date"))
    changes["due_date"] = read_due_date(in);
  if (in.contains("notes"))
    changes["notes"] = read_notes(in);
  return changes;
}

std::optional<double> read_planned_rpm(const json &value) {
  if (value.is_null())
    return std::nullopt;
  const std::string sentence = "A planned speed has to be between 1 and 99.9 "
                               "RPM. Leave it empty if you do not want one.";
  if (!value.is_number())
    throw BadOrderInput(sentence);
  // Rounded before the range is checked: 0.96 becomes 1 and passes, 99.96 becomes 100 and is
  // refused.
  const double rpm = std::round(value.get<double>() * 10) / 10;
  if (!std::isfinite(rpm) || rpm < 1 || rpm > 99.9)
    throw BadOrderInput(sentence);
  return rpm;
}

std::vector<MachineRequest> read_machines(const json &machines) {
  if (!machines.is_array())
    throw BadOrderInput("The machines have to be a list.");
  if (machines.empty())
    throw BadOrderInput("Tick at least one machine.");
  if (machines.size() > kMaxMachines)
    throw BadOrderInput("An order has at most 50 machines.");
  std::vector<MachineRequest> out;
  std::set<std::string> seen;
  const std::string named = "Each machine needs its gateway and node.";
  for (const json &m : machines) {
    if (!m.is_object())
      throw BadOrderInput(named);
    MachineRequest r;
    r.gateway_uid = text_field(m, "gateway_uid", named);
    r.slave_uid = text_field(m, "slave_uid", named);
    if (r.gateway_uid.empty() || r.slave_uid.empty())
      throw BadOrderInput(named);
    const std::string mode =
        text_field(m, "mode", "The counting mode has to be next_roll or now.");
    if (mode != "next_roll" && mode != "now")
      throw BadOrderInput("The counting mode has to be next_roll or now.");
    r.now = mode == "now";
    r.planned_rpm = read_planned_rpm(m.value("planned_rpm", json()));
    // The node alone makes the key, so the same node under two gateways still counts as a repeat.
    if (!seen.insert(r.slave_uid).second)
      throw BadOrderInput("A machine is listed twice.");
    out.push_back(std::move(r));
  }
  return out;
}

namespace {
struct Preset {
  const char *key;
  bool on;
};
// These defaults apply just when no presets object was sent; once there is one, a preset missing
// from it is off.
constexpr Preset kPresets[] = {
    {"target_reached", true},      {"due_at_risk", true},
    {"idle_in_shift", true},       {"halfway", false},
    {"set_value_mismatch", false}, {"slow_machine", false},
    {"status_changed", true}};

bool one_of(const std::string &s, std::initializer_list<const char *> all) {
  for (const char *a : all)
    if (s == a)
      return true;
  return false;
}

json normalized_rule(const json &rule) {
  // Just the JSON value true switches the rule on; 1 or the text "true" leaves it off.
  json out = {{"on", rule.value("on", json()) == true}};
  const std::string field = rule.value("field", json()).is_string()
                                ? rule["field"].get<std::string>()
                                : "";
  out["field"] = one_of(field, {"produced", "percent", "rolls_done",
                                "rolls_left", "days_left"})
                     ? field
                     : "percent";
  const std::string test = rule.value("test", json()).is_string()
                               ? rule["test"].get<std::string>()
                               : "";
  out["test"] = one_of(test, {"above", "below", "reaches"}) ? test : "reaches";
  double value = 75;
  const json v = rule.value("value", json());
  if (v.is_number() && std::isfinite(v.get<double>()))
    value = v.get<double>();
  else if (v.is_string()) {
    // A text has to be a number to its last character: "80" gives 80, while "80 kg" or an empty
    // text keeps the default of 75.
    const std::string t = trim(v.get<std::string>());
    char *end = nullptr;
    const double parsed = t.empty() ? 0 : std::strtod(t.c_str(), &end);
    if (!t.empty() && end && *end == '\0' && std::isfinite(parsed))
      value = parsed;
  }
  out["value"] = value;
  out["delivery"] =
      rule.value("delivery", json()) == "inbox" ? "inbox" : "notify";
  out["repeat"] = rule.value("repeat", json()) == "every" ? "every" : "once";
  // The limits bind an enabled rule; one that is off keeps its number as it was read, so an
  // unfinished rule can be stored.
  if (out["on"] == true && value < 0)
    throw BadOrderInput("The number cannot be below zero.");
  if (out["on"] == true && value > 1'000'000)
    throw BadOrderInput("That number is too big — a million is the most.");
  return out;
}
} // namespace

json normalized_alerts(const json &alerts) {
  if (!alerts.is_object())
    throw BadOrderInput("The alerts have to be presets and a rule.");
  const json stored = alerts.value("presets", json());
  json presets = json::object();
  // Looping over kPresets, not the stored keys, means each known preset is present in the result
  // and unknown names are dropped.
  for (const Preset &p : kPresets) {
    json entry = {{"on", p.on}, {"delivery", "notify"}};
    if (stored.is_object()) {
      const json s = stored.value(p.key, json());
      entry["on"] = s.is_object() && s.value("on", json()) == true;
      entry["delivery"] =
          s.is_object() && s.value("delivery", json()) == "inbox" ? "inbox"
                                                                  : "notify";
    }
    // Set after the stored choice is read, so a request for notify on this preset has no effect.
    if (std::string(p.key) == "status_changed")
      entry["delivery"] = "inbox";
    presets[p.key] = entry;
  }
  const json custom = alerts.value("custom", json());
  return {{"presets", presets},
          {"custom", custom.is_object() ? normalized_rule(custom) : json()}};
}

} // namespace lc::orders
