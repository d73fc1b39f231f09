// machineRegistry: the factory's machines and their panels, the queue of panels
// that belong to no machine, and the desired speeds. Every change is one batch
// that also raises registry_meta/state.rev, so listeners re-list.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "docstore/values.hpp"
#include "factory/shift_calendar.hpp"
#include "functions/families.hpp"
#include "functions/fleet_access.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;

constexpr std::size_t kPageSize = 50;

// A refusal raised inside a batch; the batch is rolled back.
struct Refusal : std::runtime_error {
  // The status travels with the sentence, so machine_registry can build the reply after the batch
  // has been abandoned.
  Refusal(status s, const std::string &sentence)
      : std::runtime_error(sentence), code(s) {}
  status code;
};

constexpr std::size_t kMachineNameMax = 48;

// Counted in characters, not bytes: a UTF-8 continuation byte starts none.
std::size_t character_count(const std::string &text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// White space collapsed; a longer name is refused rather than cut, since a
// cut could end inside a character and the user would not see what is kept.
std::string normalized_name(const std::string &raw) {
  // A gap is only remembered here and written when another character follows, so none is left at
  // either end: "  Loom \t 7 " becomes "Loom 7". The length is measured after that, so surplus
  // white space does not count against the limit.
  std::string out;
  bool space = false;
  for (char c : raw) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space)
      out += ' ';
    space = false;
    out += c;
  }
  if (character_count(out) > kMachineNameMax)
    throw Refusal(status::bad_request, "A machine name can have at most " +
                                           std::to_string(kMachineNameMax) +
                                           " characters.");
  return out;
}

std::string lower(std::string s) {
  // The unsigned char matters, since tolower is undefined for negative values. Work is byte by
  // byte, so the case of multi-byte UTF-8 letters is not folded.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  return s;
}

struct Registry {
  json state;    // rev, prompt_disabled, unassigned
  json machines; // machines {id: machine}, next_no
};

// Reads both documents inside the batch. Missing ones become empty objects, and unassigned and
// machines are made objects here so that the actions can index them without checking again.
Registry load(store::DocumentBatch &b, const std::string &factory) {
  auto plain = [&](const std::string &path) {
    auto d = b.get(path);
    return d ? docstore::plain_from_fields(d->fields()) : json::object();
  };
  Registry r{plain(registry_state_path(factory)),
             plain(registry_machines_path(factory))};
  if (!r.state.contains("unassigned") || !r.state["unassigned"].is_object())
    r.state["unassigned"] = json::object();
  if (!r.machines.contains("machines") || !r.machines["machines"].is_object())
    r.machines["machines"] = json::object();
  return r;
}

// Writes both documents back whole, even if only one was changed. A registry without a rev starts
// from 0 and is saved as 1.
void save(store::DocumentBatch &b, const std::string &factory, Registry &r) {
  r.state["rev"] = r.state.value("rev", 0) + 1;
  b.set(registry_state_path(factory), docstore::fields_from_plain(r.state));
  b.set(registry_machines_path(factory),
        docstore::fields_from_plain(r.machines));
}

// Finds the machine that holds a panel now; panels in a machine's history do not count. The
// pointer leads into r, so changes made through it are saved with r, and it must not outlive r.
json *machine_with_panel(Registry &r, const std::string &uid) {
  for (auto &[id, m] : r.machines["machines"].items())
    if (m.contains("current_panel") && m["current_panel"].is_object() &&
        m["current_panel"].value("slave_uid", "") == uid)
      return &m;
  return nullptr;
}

json &machine_by_id(Registry &r, const std::string &id) {
  // Tested first because operator[] would quietly add an empty machine under an unknown id.
  if (id.empty() || !r.machines["machines"].contains(id))
    throw Refusal(status::not_found,
                  "There is no machine " + id + " in your registry.");
  return r.machines["machines"][id];
}

// Names are compared without regard to case, so "Loom 7" and "loom 7" collide. Any number of
// machines may have no name. except_id lets a machine be given the name it already has.
bool name_taken(Registry &r, const std::string &name,
                const std::string &except_id = {}) {
  if (name.empty())
    return false;
  for (auto &[id, m] : r.machines["machines"].items())
    if (id != except_id && lower(m.value("name", "")) == lower(name))
      return true;
  return false;
}

// Moves a machine's panel into its history (closing the chapter) and answers
// the uid.
std::string take_panel(json &m, std::int64_t now) {
  if (!m.contains("current_panel") || !m["current_panel"].is_object())
    return {};
  // A copy, because current_panel is set to null before the uid is read for the answer.
  const json c = m["current_panel"];
  m["panel_history"].push_back({{"slave_uid", c["slave_uid"]},
                                {"gateway_uid", c["gateway_uid"]},
                                {"from_ms", c.value("since_ms", 0LL)},
                                {"to_ms", now}});
  m["current_panel"] = nullptr;
  return c.value("slave_uid", "");
}

// Overwrites the current panel without recording it, so a machine that has one must go through
// take_panel first. Status and vacated_ms are reset here because the machine may have been
// standing without a panel.
void give_panel(json &m, const std::string &uid, const std::string &gateway,
                std::int64_t now) {
  m["current_panel"] = {
      {"slave_uid", uid}, {"gateway_uid", gateway}, {"since_ms", now}};
  m["status"] = "active";
  m.erase("vacated_ms");
}

// The waiting panel's gateway; refuses panels that are not waiting.
std::string waiting_panel(Registry &r, const std::string &uid) {
  if (uid.empty())
    throw Refusal(status::bad_request, "Give the panel (slave_uid).");
  // Checked before the queue, so a panel on a machine gets the more exact of the two refusals.
  if (machine_with_panel(r, uid))
    throw Refusal(status::conflict,
                  "This panel is already assigned to a machine.");
  const json &q = r.state["unassigned"];
  // A retired panel stays in the queue with its retired_ms, so being listed there is not enough to
  // be assignable.
  if (!q.contains(uid) || q[uid].value("retired_ms", 0LL) > 0)
    throw Refusal(status::conflict,
                  "This panel is no longer waiting for a machine.");
  return q[uid].value("gateway_uid", "");
}

std::string create_machine(Registry &r, const std::string &name,
                           const std::string &uid, const std::string &gateway,
                           std::int64_t now) {
  // Refused before anything in r is touched. The bulk action catches refusals and goes on in the
  // same batch, so a failed item must leave no half-made machine and use up no number.
  if (name_taken(r, name))
    throw Refusal(status::conflict,
                  "Another machine already has the name " + name + ".");
  // The counter only goes up here, so a number is not handed out twice. With next_no at 6 the
  // machine becomes m6 and 7 is stored; without a counter the first is m1.
  const int no = r.machines.value("next_no", 1);
  r.machines["next_no"] = no + 1;
  const std::string id = "m" + std::to_string(no);
  json m = {{"id", id},
            {"name", name},
            {"machine_no", no},
            {"status", "active"},
            {"panel_history", json::array()}};
  give_panel(m, uid, gateway, now);
  r.machines["machines"][id] = m;
  r.state["unassigned"].erase(uid);
  return id;
}

std::optional<double> desired_rpm(const json &v) {
  double x;
  if (v.is_number())
    x = v.get<double>();
  else if (v.is_string() && !v.get<std::string>().empty()) {
    try {
      x = std::stod(v.get<std::string>());
    } catch (const std::exception &) {
      return std::nullopt;
    }
  } else
    return std::nullopt;
  // Rounded before the range is checked, so 0.96 counts as 1 and 99.94 as 99.9, while 99.96
  // becomes 100 and is refused. The finite check is needed because stod also accepts "nan" and
  // "inf".
  x = std::round(x * 10) / 10;
  if (!std::isfinite(x) || x < 1 || x > 99.9)
    return std::nullopt;
  return x;
}

// New desired speeds count from the next shift start while a shift runs.
std::int64_t effective_from(Call &call, const std::string &factory,
                            std::int64_t now) {
  const auto zone = factory_zone(call, factory);
  const auto running =
      factory::current_shift(factory_timetable(call, factory), zone, now);
  // During a shift from 06:00 to 14:00, a speed saved at 10:00 counts from 14:00, so the running
  // shift keeps the speed it began with. Between shifts it counts at once.
  return running ? running->end_ms : now;
}

void set_peak(json &peaks, const std::string &node,
              const std::optional<double> &rpm, std::int64_t from) {
  json entry = peaks.contains(node) && peaks[node].is_object() ? peaks[node]
                                                               : json::object();
  json history = entry.value("history", json::array());
  // An open last chapter is either replaced or closed. Saving 20 at 10:00 and 25 at 11:00 in a
  // shift that ends at 14:00 gives both the same start; the 20 never came into force, so it is
  // erased. A chapter that began earlier ends at exactly the moment the new one starts, leaving no
  // gap or overlap.
  if (!history.empty() && !history.back().contains("to_ms")) {
    if (history.back().value("from_ms", 0LL) >= from)
      history.erase(history.end() - 1);
    else
      history.back()["to_ms"] = from;
  }
  if (rpm) {
    history.push_back({{"rpm", *rpm}, {"from_ms", from}});
    entry["rpm"] = *rpm;
    entry["effective_from_ms"] = from;
  }
  entry["history"] = history;
  // A node that never had a speed gets no entry just because someone cleared it.
  if (!entry.contains("rpm"))
    return peaks.erase(node), void();
  peaks[node] = entry;
}

// The floor shows a panel under the factory's name for its node, so a panel
// given a machine takes the machine's name there at once.
void name_nodes(store::DocumentBatch &b, const std::string &factory,
                const json &names) {
  if (names.empty())
    return;
  const std::string path = "factory_configs/" + factory;
  auto doc = b.get(path);
  json settings =
      doc ? docstore::plain_from_fields(doc->fields()) : json::object();
  json renamed = settings.value("renamed_nodes", json::object());
  if (!renamed.is_object())
    renamed = json::object();
  // Merged into the names already there, so other panels keep theirs.
  for (auto &[node, name] : names.items())
    renamed[node] = name;
  settings["renamed_nodes"] = renamed;
  b.set(path, docstore::fields_from_plain(settings));
}

// Only reads, so it works without a batch and leaves rev alone. The waiting panels come complete
// with each page; only the machines are paged.
Reply list(Call &call, const auth::Membership &m) {
  Registry r{plain_document(call, registry_state_path(m.factory_id)),
             plain_document(call, registry_machines_path(m.factory_id))};
  if (!r.state.contains("unassigned") || !r.state["unassigned"].is_object())
    r.state["unassigned"] = json::object();
  if (!r.machines.contains("machines") || !r.machines["machines"].is_object())
    r.machines["machines"] = json::object();
  std::vector<json> machines;
  for (auto &[id, mach] : r.machines["machines"].items())
    machines.push_back(mach);
  // The JSON object is ordered by key as text, which puts m10 before m2. Paging needs the order of
  // the numbers.
  std::sort(machines.begin(), machines.end(), [](const json &a, const json &b) {
    return a.value("machine_no", 0) < b.value("machine_no", 0);
  });
  const auto cursor = ms_param(call.input, "cursor").value_or(0);
  json page = json::array();
  json next = nullptr;
  for (const json &mach : machines) {
    if (mach.value("machine_no", 0) <= cursor)
      continue;
    // The cursor is the last machine_no handed out, and it is set only once a further machine is
    // seen. With machines 1 to 120 the pages end at 50, 100 and 120, and the last one answers
    // null, so a full last page does not lead to an empty one.
    if (page.size() == kPageSize) {
      next = page.back()["machine_no"];
      break;
    }
    page.push_back(mach);
  }
  json unassigned = json::array();
  for (auto &[uid, p] : r.state["unassigned"].items()) {
    json e = {{"slave_uid", uid},
              {"gateway_uid", p.value("gateway_uid", "")},
              {"since_ms", p.value("since_ms", 0LL)}};
    for (const char *k : {"replaced_ms", "retired_ms"})
      if (p.value(k, 0LL) > 0)
        e[k] = p[k];
    unassigned.push_back(e);
  }
  return ok({{"machines", page},
             {"next_cursor", next},
             {"registry_ready", true},
             {"rev", r.state.value("rev", 0)},
             {"unassigned", unassigned}});
}

// Carries out one action for an owner. Refusals leave as exceptions, because throwing is what
// makes the store give up the batch.
Reply change(Call &call, const auth::Membership &m, const std::string &action) {
  const std::int64_t now = call.services.clock.now_ms();
  const json &in = call.input;
  json answer = json::object();
  // Worked out once, before the batch, so all speeds in a bulk request start at the same moment.
  const std::int64_t from =
      (action == "set_peak_rpm" || action == "set_peak_rpm_bulk")
          ? effective_from(call, m.factory_id, now)
          : 0;
  // The actions edit r in memory, often through references into it, and save() at the end writes
  // it. An action may therefore refuse after it has begun to change r. The desired speeds are the
  // exception: they live in the factory document, which their branch writes itself.
  call.services.store.write_documents([&](store::DocumentBatch &b) {
    Registry r = load(b, m.factory_id);
    json named = json::object();
    if (action == "assign") {
      const std::string uid = trimmed_text(in, "slave_uid");
      json &mach = machine_by_id(r, trimmed_text(in, "machine_id"));
      if (mach.contains("current_panel") && mach["current_panel"].is_object() &&
          mach["current_panel"].value("slave_uid", "") == uid) {
        // Repeating an assignment succeeds without saving, so rev stays and listeners have nothing
        // to fetch. This comes before waiting_panel, which would refuse the panel as already
        // assigned.
        answer = {{"machine_id", mach["id"]}, {"already", true}};
        return;
      }
      const std::string gateway = waiting_panel(r, uid);
      const bool replace = in.value("replace", false) == true;
      if (mach.contains("current_panel") && mach["current_panel"].is_object() &&
          !replace)
        throw Refusal(
            status::conflict,
            "This machine already has a panel. Choose to replace it to go on.");
      // Has to come before give_panel, which would overwrite the old panel and lose its chapter.
      // The answer is empty if the machine had none.
      const std::string old = take_panel(mach, now);
      if (!old.empty())
        r.state["unassigned"][old] = {
            {"gateway_uid", gateway}, {"since_ms", now}, {"replaced_ms", now}};
      give_panel(mach, uid, gateway, now);
      // The name is optional; a blank one keeps what the machine has. Its own id is excepted from
      // the check, so sending the present name again is no conflict.
      if (const std::string name = normalized_name(trimmed_text(in, "name"));
          !name.empty()) {
        if (name_taken(r, name, mach["id"]))
          throw Refusal(status::conflict,
                        "Another machine already has the name " + name + ".");
        mach["name"] = name;
      }
      // A panel is either on a machine or in the queue; left here it would be listed as waiting as
      // well.
      r.state["unassigned"].erase(uid);
      if (const std::string name = mach.value("name", ""); !name.empty())
        named[uid] = name;
      answer = {{"machine_id", mach["id"]}, {"already", false}};
      if (!old.empty())
        answer["replaced_uid"] = old;
    } else if (action == "create_and_assign") {
      const std::string uid = trimmed_text(in, "slave_uid");
      const std::string gateway = waiting_panel(r, uid);
      const std::string name = normalized_name(trimmed_text(in, "name"));
      answer = {{"machine_id", create_machine(r, name, uid, gateway, now)}};
      if (!name.empty())
        named[uid] = name;
    } else if (action == "bulk_create_and_assign") {
      if (!in.contains("items") || !in["items"].is_array())
        throw Refusal(status::bad_request,
                      "Give the panels to set up (items).");
      json results = json::array();
      for (const json &item : in["items"]) {
        const std::string uid = trimmed_text(item, "slave_uid");
        // One refused panel does not undo the others: its error goes into its own result and the
        // loop continues. Earlier items already count, so a panel listed twice or a repeated name
        // is refused the second time.
        try {
          const std::string gateway = waiting_panel(r, uid);
          const std::string name = normalized_name(trimmed_text(item, "name"));
          results.push_back(
              {{"slave_uid", uid},
               {"ok", true},
               {"machine_id", create_machine(r, name, uid, gateway, now)}});
          if (!name.empty())
            named[uid] = name;
        } catch (const Refusal &e) {
          results.push_back(
              {{"slave_uid", uid}, {"ok", false}, {"error", e.what()}});
        }
      }
      answer = {{"results", results}};
    } else if (action == "swap") {
      json &a = machine_by_id(r, trimmed_text(in, "machine_id_a"));
      json &c = machine_by_id(r, trimmed_text(in, "machine_id_b"));
      // Comparing addresses works because both references lead into the same registry; equal ids
      // give the same object.
      if (&a == &c)
        throw Refusal(status::bad_request,
                      "Choose two different machines to swap.");
      // Copied before take_panel sets them to null. If m1 holds P1 and m2 holds P2, both chapters
      // close now, then m1 gets P2 and m2 gets P1 with the same start.
      const json pa = a.value("current_panel", json()),
                 pc = c.value("current_panel", json());
      if (!pa.is_object() || !pc.is_object())
        throw Refusal(status::conflict,
                      "Both machines need a panel to swap them.");
      take_panel(a, now);
      take_panel(c, now);
      give_panel(a, pc["slave_uid"], pc["gateway_uid"], now);
      give_panel(c, pa["slave_uid"], pa["gateway_uid"], now);
    } else if (action == "unassign") {
      json &mach = machine_by_id(r, trimmed_text(in, "machine_id"));
      // Copied first, since the gateway is still needed for the queue after take_panel has emptied
      // the field.
      const json cur = mach.value("current_panel", json());
      const std::string uid = take_panel(mach, now);
      if (uid.empty())
        throw Refusal(status::conflict,
                      "This machine has no panel to take away.");
      mach["status"] = "waiting_for_panel";
      mach["vacated_ms"] = now;
      r.state["unassigned"][uid] = {{"gateway_uid", cur["gateway_uid"]},
                                    {"since_ms", now}};
      answer = {{"slave_uid", uid}};
    } else if (action == "retire_panel") {
      const std::string uid = trimmed_text(in, "slave_uid");
      if (machine_with_panel(r, uid))
        throw Refusal(status::conflict,
                      "Take this panel off its machine before retiring it.");
      if (!r.state["unassigned"].contains(uid))
        throw Refusal(status::not_found,
                      "There is no waiting panel " + uid + ".");
      // The entry is marked rather than removed, so the list can still show the panel while
      // waiting_panel refuses it.
      r.state["unassigned"][uid]["retired_ms"] = now;
    } else if (action == "set_peak_rpm" || action == "set_peak_rpm_bulk") {
      const std::string fpath = "factory_configs/" + m.factory_id;
      auto fdoc = b.get(fpath);
      json factory =
          fdoc ? docstore::plain_from_fields(fdoc->fields()) : json::object();
      json peaks = factory.value("machine_peak_rpm", json::object());
      // A single speed is turned into a one-entry object, so both actions share the loop below. A
      // missing rpm becomes null, which clears the speed.
      json wanted =
          action == "set_peak_rpm"
              ? json{{trimmed_text(in, "slave_uid"), in.value("rpm", json())}}
              : in.value("peaks", json());
      if (!wanted.is_object() || wanted.empty())
        throw Refusal(status::bad_request, "Give the desired speeds to save.");
      int applied = 0, cleared = 0;
      for (auto &[node, v] : wanted.items()) {
        if (node.empty())
          throw Refusal(status::bad_request, "Give the machine (slave_uid).");
        // Null asks for clearing; any other value that gives no speed is an error, and one such
        // value refuses the whole request.
        const auto rpm = v.is_null() ? std::nullopt : desired_rpm(v);
        if (!v.is_null() && !rpm)
          throw Refusal(status::bad_request,
                        "Use a desired RPM from 1 to 99.9, or leave it empty.");
        set_peak(peaks, node, rpm, from);
        ++(rpm ? applied : cleared);
      }
      factory["machine_peak_rpm"] = peaks;
      b.set(fpath, docstore::fields_from_plain(factory));
      answer = {{"effective_from_ms", from},
                {"applied", applied},
                {"cleared", cleared}};
    } else {
      throw Refusal(status::bad_request,
                    "There is no registry action called " + action + ".");
    }
    // named holds only panels that were given a machine with a name. For the desired speeds it is
    // empty, so the factory document written just above is not touched again.
    name_nodes(b, m.factory_id, named);
    save(b, m.factory_id, r);
  });
  return ok(answer);
}

Reply machine_registry(Call &call) {
  auto member = member_of_requested_factory(call);
  // Holds either a finished refusal or the membership; the refusal is passed on as it is.
  if (auto *r = std::get_if<Reply>(&member))
    return *r;
  const auto &m = std::get<auth::Membership>(member);
  const std::string action = trimmed_text(call.input, "action");
  // Any member may list. Everything after this is for the owner, so others who send an unknown
  // action get the owner refusal and not the one about the action.
  if (action == "list")
    return list(call, m);
  if (m.role != "owner")
    return owner_only(
        "Only the factory owner can change the machines and their panels.");
  try {
    return change(call, m, action);
  } catch (const Refusal &e) {
    return fail(e.code, e.what());
  }
}

} // namespace

void add_machine_registry(Functions &functions) {
  functions.emplace(
      "machineRegistry",
      FunctionSpec{{server::http::verb::post}, true, machine_registry});
}
} // namespace lc::functions
