/*
 * Checks the figures worked out for an order: percent done, rolls needed and how it stands against
 * its due date. Each test calls a function with plain numbers and needs no store.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/civil_time.hpp"
#include "orders/order_figures.hpp"

using namespace lc::orders;
using nlohmann::json;

TEST(OrderFigures, PercentNeverShowsDoneWhileSomethingIsLeft) {
  // 999,960 of 1,000,000 is 99.996 %, which plain rounding to one decimal would show as 100.
  EXPECT_DOUBLE_EQ(*order_percent(1'000'000, 999'960), 99.9);
  EXPECT_DOUBLE_EQ(*order_percent(1'000'000, 1'000'000), 100);
  EXPECT_DOUBLE_EQ(*order_percent(1'000'000, 1'250'000), 125);
  EXPECT_DOUBLE_EQ(*order_percent(1'000'000, 123'456), 12.3);
  EXPECT_DOUBLE_EQ(*order_percent(1'000'000, -5), 0);
  EXPECT_FALSE(order_percent(0, 10));
}

TEST(OrderFigures, RollsNeededRoundUp) {
  // 1,000,000 / 24,500 is about 40.8, so 41 rolls; 49,000 divides evenly and must not gain a
  // third. A sample of 0 gives 0.
  EXPECT_EQ(rolls_needed(1'000'000, 24'500), 41);
  EXPECT_EQ(rolls_needed(49'000, 24'500), 2);
  EXPECT_EQ(rolls_needed(1'000'000, 0), 0);
}

TEST(OrderFigures, DueStatusInFactoryDays) {
  const std::int64_t due = lc::days_from_civil({2026, 9, 30});
  const json date = "2026-09-30";
  struct Case {
    std::int64_t today;
    std::optional<std::int64_t> pace_day;
    const char *status;
    std::int64_t days_left;
  };
  // A pace ending after the due day is at risk, one ending on it is not, and no pace counts as on
  // track. Once the due day has passed the order is behind, whatever the pace says.
  const Case cases[] = {
      {due - 3, due - 1, "on_track", 3}, {due - 3, std::nullopt, "on_track", 3},
      {due - 3, due + 1, "at_risk", 3},  {due, due, "on_track", 0},
      {due + 2, due - 1, "behind", -2},
  };
  for (const Case &c : cases) {
    const json d = due_figures(date, c.today, c.pace_day);
    EXPECT_EQ(d["status"], c.status) << c.today - due;
    EXPECT_EQ(d["days_left"], c.days_left);
    EXPECT_EQ(d["date"], date);
  }
  EXPECT_TRUE(due_figures(nullptr, due, std::nullopt).is_null());
}
