/*
 * Helpers that drive an order through the simulated four-machine factory, from creation to machine
 * assignment, and read the results back as plain JSON. Writes go through post and so pass through
 * the function itself, while reads go straight to the store. The read helpers look only under
 * factory f1, which is also the factory post fills in.
 */
#pragma once
// Orders tests on a simulated factory: ordersCRUD called as the page calls it,
// and the documents it and the engine write read back.
#include <algorithm>
#include <string>
#include <vector>

#include "docstore/values.hpp"
#include "functions/tests/simulated_factory_fixture.hpp"

namespace lc::functions::test_support {

class OrdersFixture : public SimulatedFactoryFixture {
protected:
  explicit OrdersFixture(std::string folder_prefix, int hours = 1)
      : SimulatedFactoryFixture(std::move(folder_prefix),
                                four_machine_factory(), hours, 7) {}

  using json = nlohmann::json;
  // The body is taken by value, so filling in f1 leaves the caller's JSON alone; a body that
  // already names a factory keeps it.
  json post(const auth::UserRecord &who, json body, int status = 200) {
    if (!body.contains("factory_id"))
      body["factory_id"] = "f1";
    return FunctionFixture::call(server::http::verb::post,
                                 "/functions/ordersCRUD", token(who),
                                 body.dump(), status);
  }
  // The sample makes 20 g a revolution, so the 500 kg target is 25,000 revolutions.
  std::string create(const std::string &name) {
    return post(
        owner_,
        {{"action", "create"},
         {"name", name},
         {"fields", {{{"label", "Customer Name"}, {"value", "Mehta"}}}},
         {"target", {{"value", 500}, {"unit", "kg"}}},
         {"sample",
          {{"weight_value", 20}, {"unit", "kg"}, {"revolutions", 1000}}},
         {"due_date", nullptr},
         {"notes", ""}})["order_id"];
  }
  json assign(const std::string &order, const std::vector<std::string> &nodes,
              bool move = false, int status = 200,
              const std::string &mode = "next_roll") {
    json machines = json::array();
    // Machines whose id starts with B sit on gateway G2, the others on G1.
    for (const auto &n : nodes)
      machines.push_back({{"gateway_uid", n[0] == 'B' ? "G2" : "G1"},
                          {"slave_uid", n},
                          {"mode", mode},
                          {"planned_rpm", 25},
                          {"sample", nullptr}});
    json body = {{"action", "assignMachines"},
                 {"order_id", order},
                 {"machines", machines}};
    // The key is sent only when set, so a default call has no move field at all.
    if (move)
      body["move"] = true;
    return post(owner_, body, status);
  }
  // A document that does not exist comes back as null JSON.
  json doc(const std::string &path) {
    const auto d = store_->get_document(path);
    return d ? docstore::plain_from_fields(d->fields()) : json();
  }
  json order(const std::string &id) {
    return doc("factory_configs/f1/orders/" + id);
  }
  json assignments() {
    return doc("factory_configs/f1").value("order_assignments", json::object());
  }
  std::vector<std::string> event_kinds(const std::string &id) {
    std::vector<std::string> out;
    for (const auto &d :
         store_->list_collection("factory_configs/f1/orders/" + id + "/events"))
      out.push_back(docstore::plain_from_fields(d.fields())["kind"]);
    return out;
  }
};

} // namespace lc::functions::test_support
