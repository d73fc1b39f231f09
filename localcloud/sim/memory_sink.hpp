/*
 * Keeps what the simulator writes in public containers that a test can read back: the latest value
 * per path in two maps and, when logging is on, the document and realtime writes in their order.
 */
#pragma once
// A sink that keeps everything in memory: for tests and the benchmark.
#include <map>
#include <vector>

#include "sim/sink.hpp"

namespace lc::sim {

class MemorySink : public SimSink {
public:
  struct Write {
    enum class Kind { Document, Realtime } kind;
    std::string path;
    nlohmann::json value;
  };

  explicit MemorySink(bool keepLog = true) : keepLog_(keepLog) {}

  void writeDocument(const std::string &path,
                     const nlohmann::json &data) override {
    documents[path] = data;
    if (keepLog_)
      log.push_back({Write::Kind::Document, path, data});
  }
  std::optional<nlohmann::json> readDocument(const std::string &path) override {
    auto it = documents.find(path);
    if (it == documents.end())
      return std::nullopt;
    return it->second;
  }
  void setRealtime(const std::string &path,
                   const nlohmann::json &value) override {
    realtime[path] = value;
    if (keepLog_)
      log.push_back({Write::Kind::Realtime, path, value});
  }
  void appendHistoryRow(const MinuteRow &row) override {
    if (keepRows)
      rows.push_back(row);
    ++rowCount;
  }
  // An event is stored twice, in sequence and as a document at its own path, but leaves no entry
  // in the log.
  void appendEvent(const EventRecord &e) override {
    events.push_back(e);
    documents[e.path()] = e.data();
  }

  // When off, minute rows are only counted in rowCount, so long runs stay small.
  bool keepRows = true;
  std::size_t rowCount = 0;
  std::map<std::string, nlohmann::json> documents;
  std::map<std::string, nlohmann::json> realtime;
  std::vector<MinuteRow> rows;
  std::vector<EventRecord> events;
  std::vector<Write> log;

private:
  bool keepLog_;
};

} // namespace lc::sim
