#pragma once
// What a report says, apart from how it is drawn: the figures fill it, the PDF
// and spreadsheet writers draw it. Times are already factory-local, so the
// writers never need the zone.
#include <cstdint>
#include <string>
#include <vector>

namespace lc::reports {

struct Cell {
  enum class Kind { Missing, Text, Count, Number, Percent, Duration, Time };
  Kind kind = Kind::Missing;
  std::string text;          // Text
  double value = 0;          // Count, Number; Percent 0..100; Duration seconds
  int decimals = 0;          // Number, Percent
  std::int64_t local_ms = 0; // Time: factory wall clock, ms since 1970

  static Cell missing() { return {}; }
  static Cell of_text(std::string t) {
    Cell c;
    c.kind = Kind::Text;
    c.text = std::move(t);
    return c;
  }
  static Cell count(std::int64_t n) {
    Cell c;
    c.kind = Kind::Count;
    c.value = static_cast<double>(n);
    return c;
  }
  static Cell number(double v, int decimals) {
    Cell c;
    c.kind = Kind::Number;
    c.value = v;
    c.decimals = decimals;
    return c;
  }
  static Cell percent(double v, int decimals = 1) {
    Cell c = number(v, decimals);
    c.kind = Kind::Percent;
    return c;
  }
  static Cell duration_s(double seconds) {
    Cell c;
    c.kind = Kind::Duration;
    c.value = seconds;
    return c;
  }
  static Cell time(std::int64_t local_ms) {
    Cell c;
    c.kind = Kind::Time;
    c.local_ms = local_ms;
    return c;
  }
};

struct Table {
  std::string title;
  std::string sheet_name; // the spreadsheet tab; the title when empty
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
  std::string empty_text; // shown when there are no rows
  bool detail = false;    // per-event rows: the PDF stops at its row limit
};

struct Fact {
  std::string label;
  Cell value;
};

struct Section {
  std::string heading;
  std::vector<Fact> facts;
  std::vector<Table> tables;
  std::string empty_text; // shown when it has neither facts nor tables
};

struct ReportDocument {
  std::string title; // "Overall Report"
  std::string factory_name;
  std::string scope_line; // "2026-12-14 · Shift 1 (6:00 AM – 2:00 PM)"
  std::int64_t generated_local_ms = 0;
  std::string zone_label; // "Asia/Kolkata"
  std::vector<Section> sections;
};

} // namespace lc::reports
