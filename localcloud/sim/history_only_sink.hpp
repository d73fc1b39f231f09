#pragma once
// Forwards rows and events into the history tables, documents nowhere: for
// tests and benchmarks that only read the history back.
#include "sim/history_db.hpp"
#include "sim/memory_sink.hpp"

namespace lc::sim {

struct HistoryOnlySink : MemorySink {
  explicit HistoryOnlySink(HistoryDb &db) : MemorySink(false), db(db) {
    keepRows = false;
  }
  void appendHistoryRow(const MinuteRow &r) override { db.addMinute(r); }
  void appendEvent(const EventRecord &e) override { db.addEvent(e); }
  void beginBulk() override { db.begin(); }
  void endBulk() override { db.commit(); }
  HistoryDb &db;
};

} // namespace lc::sim
