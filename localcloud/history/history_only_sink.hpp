#pragma once
// Forwards rows and events into the history tables, documents nowhere: for
// tests and benchmarks that only read the history back.
#include "history/history_db.hpp"
#include "history/memory_sink.hpp"

namespace lc::history {

struct HistoryOnlySink : MemorySink {
  explicit HistoryOnlySink(HistoryDb &db) : MemorySink(false), db(db) {
    keep_rows = false;
  }
  void append_history_row(const MinuteRow &r) override { db.add_minute(r); }
  void append_event(const EventRecord &e) override { db.add_event(e); }
  void append_machine_day(const MachineDay &d) override {
    db.add_machine_day(d);
  }
  void begin_bulk() override { db.begin(); }
  void end_bulk() override { db.commit(); }
  HistoryDb &db;
};

} // namespace lc::history
