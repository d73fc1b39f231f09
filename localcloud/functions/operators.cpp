// operatorCRUD: the factory's worker roster (ids 1..998; 999 is the built-in
// demo worker).
#include <cmath>

#include "docstore/values.hpp"
#include "functions/families.hpp"
#include "functions/fleet_access.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;

// worker_id() lets this number through, so that its callers can refuse it with a sentence of its
// own.
constexpr int kDemoWorker = 999;

std::string roster(const std::string &factory) {
  return "factory_configs/" + factory + "/operators";
}

// Takes the id as a number or as text: 7, 7.0 and "7" all give 7, while "7a", 7.5 and 0 give
// nothing.
std::optional<int> worker_id(const json &v) {
  double x;
  if (v.is_number())
    x = v.get<double>();
  else if (v.is_string()) {
    // stod throws both for text that holds no number and for a number too large for a double;
    // either way there is no id.
    try {
      std::size_t used = 0;
      x = std::stod(v.get<std::string>(), &used);
      // stod stops quietly at the first character it cannot use. For "7a" it reads one of two
      // characters, and this comparison turns the text down.
      if (used != v.get<std::string>().size())
        return std::nullopt;
    } catch (const std::exception &) {
      return std::nullopt;
    }
  } else
    return std::nullopt;
  // Also stops NaN, which is unequal to itself, and infinity, which is above the upper bound. The
  // range has to be checked before the cast, as casting a double that does not fit an int is
  // undefined.
  if (x != std::floor(x) || x < 1 || x > kDemoWorker)
    return std::nullopt;
  return static_cast<int>(x);
}

// The sentence that refuses a new worker, or empty.
std::string new_worker_problem(const json &w, std::optional<int> &id) {
  // The id is handed back through the parameter. When the returned sentence is empty it is certain
  // to be set, and callers dereference it on that ground.
  id = worker_id(w.value("worker_id", json()));
  if (!id)
    return "Worker ID must be a whole number from 1 to 999.";
  if (*id == kDemoWorker)
    return "999 is the built-in Demo Worker and cannot be reused.";
  if (trimmed_text(w, "name").empty())
    return "Full name is required.";
  return {};
}

// Builds the whole stored document. The phone may stay empty, since new_worker_problem does not
// ask for it.
json new_worker(const json &w, int id, std::int64_t now) {
  return {{"worker_id", id},
          {"name", trimmed_text(w, "name")},
          {"phone", trimmed_text(w, "phone")},
          {"status", "active"},
          {"created_at", now},
          {"updated_at", now}};
}

// The membership lookup gives either a finished refusal, returned as it is, or the membership
// whose factory all the paths below are built from.
Reply operator_crud(Call &call) {
  auto member = member_of_requested_factory(call);
  if (auto *r = std::get_if<Reply>(&member))
    return *r;
  const auto &m = std::get<auth::Membership>(member);
  const std::string action = trimmed_text(call.input, "action");
  const std::int64_t now = call.services.clock.now_ms();
  auto path = [&](int id) {
    return roster(m.factory_id) + "/" + std::to_string(id);
  };

  if (action == "list") {
    json out = json::array();
    for (const auto &d :
         call.services.store.list_collection(roster(m.factory_id)))
      out.push_back(docstore::plain_from_fields(d.fields()));
    return ok({{"operators", out}});
  }
  if (action == "create") {
    std::optional<int> id;
    if (auto problem = new_worker_problem(call.input, id); !problem.empty())
      return fail(status::bad_request, problem);
    bool taken = false;
    call.services.store.write_documents([&](store::DocumentBatch &b) {
      // Looked up inside the batch that writes, so an existing worker is not overwritten. `taken`
      // carries the result out, because the reply can only be made after the batch.
      if ((taken = b.get(path(*id)).has_value()))
        return;
      b.set(path(*id),
            docstore::fields_from_plain(new_worker(call.input, *id, now)));
    });
    if (taken)
      return fail(status::conflict,
                  "Worker ID " + std::to_string(*id) + " is already in use.");
    return ok({{"worker_id", *id}});
  }
  if (action == "bulkCreate") {
    if (!call.input.contains("operators") ||
        !call.input["operators"].is_array())
      return fail(status::bad_request, "Give the workers to add (operators).");
    json created = json::array(), conflicts = json::array();
    // One batch for all rows, but a bad row does not stop the others. With the named rows 7 and
    // 999 and 7 still free, `created` is [7] and `conflicts` holds the refusal of 999.
    call.services.store.write_documents([&](store::DocumentBatch &b) {
      for (const json &w : call.input["operators"]) {
        std::optional<int> id;
        std::string problem = w.is_object()
                                  ? new_worker_problem(w, id)
                                  : "Each worker needs an ID and a name.";
        // The order of the two conditions matters: `id` is set only when there is no problem so
        // far.
        if (problem.empty() && b.get(path(*id)))
          problem = "Worker ID " + std::to_string(*id) + " is already in use.";
        if (!problem.empty()) {
          // Gives the id back as it was sent, not as it was parsed, so the caller can find the row
          // even when the id was the problem. A row that is not an object has null here.
          conflicts.push_back(
              {{"worker_id",
                w.is_object() ? w.value("worker_id", json()) : json()},
               {"error", problem}});
          continue;
        }
        b.set(path(*id), docstore::fields_from_plain(new_worker(w, *id, now)));
        created.push_back(*id);
      }
    });
    return ok({{"created", created}, {"conflicts", conflicts}});
  }
  if (action == "update") {
    const auto id = worker_id(call.input.value("worker_id", json()));
    if (!id)
      return fail(status::bad_request,
                  "Worker ID must be a whole number from 1 to 999.");
    if (*id == kDemoWorker)
      return fail(status::bad_request,
                  "The Demo Worker card is built in and cannot be edited.");
    if (trimmed_text(call.input, "name").empty())
      return fail(status::bad_request, "Full name is required.");
    bool missing = false;
    call.services.store.write_documents([&](store::DocumentBatch &b) {
      auto doc = b.get(path(*id));
      if ((missing = !doc))
        return;
      // The stored worker is changed and written back whole, which keeps fields not named here,
      // such as status and created_at.
      json w = docstore::plain_from_fields(doc->fields());
      w["name"] = trimmed_text(call.input, "name");
      w["phone"] = trimmed_text(call.input, "phone");
      w["updated_at"] = now;
      b.set(path(*id), docstore::fields_from_plain(w));
    });
    if (missing)
      return fail(status::not_found, "There is no worker " +
                                         std::to_string(*id) +
                                         " in the roster.");
    return ok({{"worker_id", *id}});
  }
  // Reached only with an unknown action, since each branch above returns.
  return fail(status::bad_request,
              "Ask for list, create, bulkCreate or update.");
}

} // namespace

void add_operators(Functions &functions) {
  functions.emplace(
      "operatorCRUD",
      FunctionSpec{{server::http::verb::post}, true, operator_crud});
}
} // namespace lc::functions
