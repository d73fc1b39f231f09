#pragma once
// The simulator's sink on the local cloud: documents through the store's one
// write path (so every listener sees them), realtime values through the tree,
// minute rows and the event log into the history tables. Writes between
// beginBulk and endBulk are committed together.
#include <map>
#include <memory>
#include <unordered_map>

#include "history/history_db.hpp"
#include "history/sink.hpp"

namespace lc::store {
class Store;
}
namespace lc::livedb {
class Tree;
}

namespace lc::history {

class StoreSink : public SimSink {
public:
  StoreSink(store::Store &store, livedb::Tree &live, HistoryDb &history)
      : store_(store), live_(live), history_(history) {}

  void write_document(const std::string &path,
                      const nlohmann::json &data) override;
  std::optional<nlohmann::json> read_document(const std::string &path) override;
  std::map<std::string, nlohmann::json>
  list_documents(const std::string &collection) override;
  void set_realtime(const std::string &path,
                    const nlohmann::json &value) override;
  void append_history_row(const MinuteRow &row) override;
  void append_event(const EventRecord &event) override;
  void append_machine_day(const MachineDay &day) override {
    history_.add_machine_day(day);
  }
  // Events older than this are kept in the history tables only: the documents
  // serve the listeners that follow a machine's newest events, weeks of them
  // would only slow the back-fill down. The functions answer from the history
  // tables.
  void set_event_mirror_from(std::int64_t ms) { mirror_from_ms_ = ms; }
  void begin_bulk() override;
  void end_bulk() override;

private:
  void flush_documents();

  store::Store &store_;
  livedb::Tree &live_;
  HistoryDb &history_;
  int bulk_depth_ = 0;
  std::int64_t mirror_from_ms_ = 0;
  std::unordered_map<std::string, nlohmann::json>
      staged_;                     // path -> typed fields, last write wins
  std::vector<std::string> order_; // paths in first-write order
};

// The history tables of a data folder, shared by the simulator and the fleet
// functions.
std::shared_ptr<HistoryDb> shared_history(const std::string &data_dir);

} // namespace lc::history
