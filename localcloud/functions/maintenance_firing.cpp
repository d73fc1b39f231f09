#include <vector>

#include "common/clock.hpp"
#include "docstore/values.hpp"
#include "functions/mailbox.hpp"
#include "functions/maintenance.hpp"
#include "store/store.hpp"
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

namespace lc::functions {
using nlohmann::json;

namespace {

constexpr std::string_view kRecordPrefix = "device_telemetry/";

// "device_telemetry/{gateway}" itself, not a document below it.
std::string gateway_of_record(const std::string &path) {
  if (path.rfind(kRecordPrefix, 0) != 0)
    return {};
  const std::string rest = path.substr(kRecordPrefix.size());
  return rest.find('/') == std::string::npos ? rest : std::string();
}

std::optional<std::int64_t> whole_number(const json &value) {
  if (!value.is_number())
    return std::nullopt;
  return static_cast<std::int64_t>(value.get<double>());
}

struct Fired {
  std::string to;
  std::string name;
  std::string machine;
  std::int64_t target = 0;
};

} // namespace

std::string maintenance_alerts_path(const std::string &factory_id) {
  return "factory_configs/" + factory_id + "/maintenance_alerts";
}

std::optional<std::int64_t> live_total_counter(const json &record,
                                               const std::string &node_id) {
  const json *slave = nullptr;
  if (auto slaves = record.find("slaves");
      slaves != record.end() && slaves->is_object())
    if (auto it = slaves->find(node_id); it != slaves->end())
      slave = &*it;
  if (slave && slave->is_object() && slave->contains("machine") &&
      (*slave)["machine"].is_object())
    if (auto total =
            whole_number((*slave)["machine"].value("total_count", json())))
      return total;
  if (auto machines = record.find("machines");
      machines != record.end() && machines->is_object())
    if (auto it = machines->find(node_id);
        it != machines->end() && it->is_object())
      return whole_number(it->value("d5", json()));
  return std::nullopt;
}

MaintenanceFiring::MaintenanceFiring(server::Services &services, bool seed_demo,
                                     Dispatch dispatch)
    : services_(services), seed_demo_(seed_demo),
      dispatch_(std::move(dispatch)) {
  if (!dispatch_) {
    auto strand = std::make_shared<
        boost::asio::strand<boost::asio::io_context::executor_type>>(
        services_.io.get_executor());
    dispatch_ = [strand](std::function<void()> job) {
      boost::asio::post(*strand, std::move(job));
    };
  }
  watch_ = services_.store.subscribe_documents(
      [this](const store::DocumentCommit &commit) {
        for (const auto &change : commit.changes) {
          const std::string gateway = gateway_of_record(change.path);
          if (gateway.empty() || !change.after)
            continue;
          dispatch_(
              [this, alive = std::weak_ptr<bool>(alive_), gateway,
               record = docstore::plain_from_fields(change.after->fields())] {
                if (!alive.expired())
                  fire(gateway, record);
              });
        }
      });
}

void MaintenanceFiring::fire(const std::string &gateway, const json &record) {
  if (seed_demo_)
    seed_demo_ = !seed_demo_maintenance(services_, gateway, record);
  std::vector<std::string> armed;
  for (const auto &doc :
       services_.store.collection_group("maintenance_alerts")) {
    const json alert = docstore::plain_from_fields(doc.fields());
    if (alert.value("gateway_uid", "") == gateway &&
        alert.value("status", "") == "armed")
      armed.push_back(doc.path);
  }
  if (armed.empty())
    return;
  const std::string now = format_rfc3339(services_.clock.now_ms());
  std::vector<Fired> pushes;
  services_.store.write_documents([&](store::DocumentBatch &batch) {
    for (const std::string &path : armed) {
      const auto doc = batch.get(path);
      if (!doc)
        continue;
      json alert = docstore::plain_from_fields(doc->fields());
      const auto target = whole_number(alert.value("target_total", json()));
      const auto total =
          live_total_counter(record, alert.value("node_id", std::string()));
      if (alert.value("status", "") != "armed" || !target || !total ||
          *total < *target)
        continue;
      alert["status"] = "due";
      alert["due_at"] = now;
      batch.set(path, docstore::fields_from_plain(alert));
      if (alert.value("push_enabled", false))
        pushes.push_back({alert.value("created_by_email", std::string()),
                          alert.value("name", std::string()),
                          alert.value("machine_key", std::string()), *target});
    }
  });
  for (const Fired &f : pushes) {
    MailMessage push;
    push.to = f.to.empty() ? "phone@localcloud.invalid" : f.to;
    push.kind = "phone_push";
    push.subject = "Service due: " + f.name;
    push.text = f.name + " on " + f.machine +
                " is due: the total counter reached " +
                std::to_string(f.target) + ".";
    send_mail(services_, push);
  }
}

} // namespace lc::functions
