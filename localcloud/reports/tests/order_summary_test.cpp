// The order sheet through generateReportPdf: an order counted by the engine
// over a simulated hour, its PDF read back; and who may not have it.
#include <gtest/gtest.h>

#include <cstdio>

#include "factory/factory_spec.hpp"
#include "functions/tests/orders_fixture.hpp"
#include "orders/order_engine.hpp"
#include "reports/report_functions.hpp"
#include "reports/report_jobs.hpp"
#include "reports/tests/pdf_read.hpp"

namespace {
using nlohmann::json;
namespace http = lc::server::http;

// Adds the report jobs to the orders fixture, so that a test can make an order, let it count and
// ask for its sheet through the same request path a client uses.
class OrderSummary : public lc::functions::test_support::OrdersFixture {
protected:
  OrderSummary() : OrdersFixture("lc-order-summary-") {}

  void SetUp() override {
    // The base comes first: the jobs are built from its store, directory and clock.
    OrdersFixture::SetUp();
    jobs_ = std::make_unique<lc::reports::ReportJobs>(
        *store_, dir_ / "reports", clock_, lc::reports::ReportMode::Direct);
    // A function already registered under the same name is replaced, so requests reach the jobs
    // built here.
    for (auto &[name, spec] : lc::reports::report_functions(*jobs_))
      functions_.insert_or_assign(name, spec);
  }
  void TearDown() override {
    // The jobs work on the base fixture's store and have to go before it does.
    jobs_.reset();
    OrdersFixture::TearDown();
  }

  // An hour of the order counting on A1 and B1.
  std::string counted_order() {
    const std::string id = create("Navy jersey");
    assign(id, {"A1", "B1"}, false, 200, "now");
    lc::orders::OrderEngine engine(
        *store_, *history_,
        lc::factory::parse_factory_spec(
            lc::functions::test_support::four_machine_factory()));
    // Sixty steps of one minute. The simulator moves first in each step, so the engine finds that
    // minute's readings when it advances to the same time.
    std::int64_t t = now_;
    for (int i = 0; i < 60; ++i) {
      t += lc::kMinuteMs;
      sim_->advance_to(t);
      engine.advance(t);
    }
    return id;
  }

  // The defaults name the order's own factory and a gateway in it; a test overrides them to ask
  // from elsewhere.
  lc::server::Response sheet(const std::string &order,
                             const lc::auth::UserRecord &who,
                             const std::string &gateway = "G1",
                             const std::string &factory = "f1") {
    const json body = {{"gateway_uid", gateway},
                       {"report_type", "order_summary"},
                       {"factory_id", factory},
                       {"filters", {{"order_id", order}, {"format", "pdf"}}}};
    return respond(http::verb::post, "/functions/generateReportPdf", token(who),
                   body.dump());
  }

  std::unique_ptr<lc::reports::ReportJobs> jobs_;
};

TEST_F(OrderSummary, TheSheetHoldsTheOrderWhatItMadeItsRollsAndItsActivity) {
  const std::string id = counted_order();
  const json progress =
      doc("factory_configs/f1/orders/" + id + "/progress/current");
  // Without this check an idle order would still pass below, as "0.0 kg" is also found inside
  // "500.0 kg".
  ASSERT_GT(progress["produced_g"].get<double>(), 0);

  const auto res = sheet(id, staff_);
  ASSERT_EQ(res.result(), http::status::ok) << res.body().substr(0, 300);
  EXPECT_EQ(res[http::field::content_type], "application/pdf");
  EXPECT_TRUE(
      std::string(res["X-Report-Filename"]).starts_with("ZUVO-order_summary-"));
  const std::string text =
      lc::reports::test_support::read_pdf(res.body()).all();
  // Progress is kept in grams and the sheet shows kilograms to one decimal, so 12345 g is looked
  // for as "12.3 kg". Nothing advances between reading the progress and asking for the sheet, so
  // both see the same amount.
  char made[32];
  std::snprintf(made, sizeof made, "%.1f kg",
                progress["produced_g"].get<double>() / 1000);
  for (const std::string &expected :
       {std::string("Order Summary"), std::string("Navy jersey"),
        std::string("Order #1"), std::string("Mehta"), std::string(made),
        std::string("500.0 kg"), std::string("Order made"),
        std::string("put on this order"), std::string("counting")})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n"
                                                      << text;
}

// The first caller asks through G2, which they do hold, so the refusal has to come from the order
// itself. A caller from another factory gets the same answer as for an order that does not exist.
TEST_F(OrderSummary, OnlyTheOrdersOwnFactoryAndGatewaysGetTheSheet) {
  const std::string id = counted_order();
  const auto hall_two = member("staff-2", "staff", "f1", {"G2"});
  // The requests are sent while this array is filled; the loop afterwards just compares the
  // answers.
  struct Case {
    const char *what;
    lc::server::Response res;
    http::status status;
  } cases[] = {
      {"a gateway the caller lacks", sheet(id, hall_two, "G2"),
       http::status::forbidden},
      {"another factory", sheet(id, stranger_, "G9", "f2"),
       http::status::not_found},
      {"no such order", sheet("nothing", owner_), http::status::not_found},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.res.result(), c.status) << c.what << " " << c.res.body();
    EXPECT_EQ(json::parse(c.res.body())["ok"], false) << c.what;
  }
}

} // namespace
