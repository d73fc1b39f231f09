/*
 * Holds what is written in public maps and vectors, to be inspected directly. Documents and
 * realtime values keep the last value for each path, while events, the log and, if kept, the rows
 * grow in order of arrival.
 */
#pragma once
// A sink that keeps everything in memory: for tests and the benchmark.
#include <map>
#include <vector>

#include "history/sink.hpp"

namespace lc::history {

class MemorySink : public SimSink {
public:
  struct Write {
    enum class Kind { Document, Realtime } kind;
    std::string path;
    nlohmann::json value;
  };

  explicit MemorySink(bool keep_log = true) : keep_log_(keep_log) {}

  void write_document(const std::string &path,
                      const nlohmann::json &data) override {
    documents[path] = data;
    if (keep_log_)
      log.push_back({Write::Kind::Document, path, data});
  }
  std::optional<nlohmann::json>
  read_document(const std::string &path) override {
    auto it = documents.find(path);
    if (it == documents.end())
      return std::nullopt;
    return it->second;
  }
  std::map<std::string, nlohmann::json>
  list_documents(const std::string &collection) override {
    std::map<std::string, nlohmann::json> out;
    const std::string prefix = collection + "/";
    // The map is sorted, so paths under the prefix stand together and the walk ends at the first
    // one outside it. For collection "a", "a/b" is returned but "a/b/c" is not, because another
    // slash follows the prefix.
    for (auto it = documents.lower_bound(prefix);
         it != documents.end() && it->first.rfind(prefix, 0) == 0; ++it)
      if (it->first.find('/', prefix.size()) == std::string::npos)
        out.insert(*it);
    return out;
  }
  void set_realtime(const std::string &path,
                    const nlohmann::json &value) override {
    realtime[path] = value;
    if (keep_log_)
      log.push_back({Write::Kind::Realtime, path, value});
  }
  void append_history_row(const MinuteRow &row) override {
    if (keep_rows)
      rows.push_back(row);
    // Counted even when keep_rows is off, so the number is known without storing rows.
    ++row_count;
  }
  void append_event(const EventRecord &e) override {
    events.push_back(e);
    // Makes the event readable as a document too, without an entry in the log.
    documents[e.path()] = e.data();
  }

  bool keep_rows = true;
  std::size_t row_count = 0;
  std::map<std::string, nlohmann::json> documents;
  std::map<std::string, nlohmann::json> realtime;
  std::vector<MinuteRow> rows;
  std::vector<EventRecord> events;
  std::vector<Write> log;

private:
  bool keep_log_;
};

} // namespace lc::history
