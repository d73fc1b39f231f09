#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orders/order_roll.hpp"

using namespace lc::orders;
using nlohmann::json;

namespace {
// 1,000 revolutions on A1, counted with the order's 20 g per revolution.
DoffedRoll thousand_revolutions(double pct) {
  DoffedRoll r;
  r.ts_ms = 5;
  r.slave_uid = "A1";
  r.pct = pct;
  r.rev = 1000;
  r.before = {20'000, 1000, false};
  return r;
}
} // namespace

TEST(OrderRoll, KindByTheShareOfTheSetValue) {
  DoffedRoll r = thousand_revolutions(95);
  EXPECT_EQ(roll_document(r),
            json::parse(R"({"ts_ms":5,"slave_uid":"A1","type":"completed",
                            "rev":1000,"cal_source":"order","est_g":20000})"));
  r.pct = 94.9;
  r.before.own = true;
  const json cut = roll_document(r);
  EXPECT_EQ(cut["type"], "incomplete");
  EXPECT_EQ(cut["cal_source"], "own");
}

TEST(OrderRoll, AWeighedRollChangedMidRollSplitsTheWeight) {
  // 400 revolutions at 20 g, 600 at 22 g.
  DoffedRoll r = thousand_revolutions(100);
  r.split_rev = 400;
  r.after = {22'000, 1000, true};
  const json split = roll_document(r);
  EXPECT_EQ(split["cal_source"], "split");
  EXPECT_EQ(split["split_rev"], 400);
  EXPECT_EQ(split["est_g"], 21'200);
  // Changed before anything was counted: the new weighed roll alone.
  r.split_rev = 0;
  const json changed = roll_document(r);
  EXPECT_EQ(changed["cal_source"], "own");
  EXPECT_EQ(changed["est_g"], 22'000);
  EXPECT_FALSE(changed.contains("split_rev"));
  // Only the machine's own taking over from the order's splits a roll.
  for (const auto &[from, to] : {std::pair(Calibration{20'000, 1000, false},
                                           Calibration{22'000, 1000, false}),
                                 std::pair(Calibration{20'000, 1000, true},
                                           Calibration{22'000, 1000, true})}) {
    r.before = from;
    r.after = to;
    r.split_rev = 400;
    const json whole = roll_document(r);
    EXPECT_EQ(whole["cal_source"], from.own ? "own" : "order");
    EXPECT_EQ(whole["est_g"], 20'000);
    EXPECT_FALSE(whole.contains("split_rev"));
  }
  // Without a valid weighed roll nothing is estimated.
  r.split_rev.reset();
  r.before = {};
  EXPECT_EQ(roll_document(r)["est_g"], 0);
}
