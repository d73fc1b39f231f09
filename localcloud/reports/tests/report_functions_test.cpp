// The report functions through the functions router, on a small factory the
// simulator filled with the last hours of history: direct answers, jobs through
// every status, restarts, kept files, machine forms and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

#include "common/civil_time.hpp"
#include "factory/shift_calendar.hpp"
#include "functions/tests/simulated_factory_fixture.hpp"
#include "reports/report_functions.hpp"
#include "reports/report_jobs.hpp"
#include "reports/report_request.hpp"

namespace {
using nlohmann::json;
namespace http = lc::server::http;
using lc::kHourMs;
using lc::reports::JobControls;
using lc::reports::ReportJobs;
using lc::reports::ReportMode;

// The tests count on this shape: two gateways with three machines each, six in all. A report on G1
// alone must find 3 machines, the job threshold test multiplies hours by 6, and the machine form
// tests expect m1 to be A1 and m4 to be B1, which follows the order here. Adding or moving a
// machine shifts those numbers.
const json kFactory = json::parse(R"({
  "factory": {"id": "f1", "name": "Test Mills", "timezone": "Asia/Kolkata"},
  "gateways": [
    {"id": "G1", "name": "Hall 1", "machines": [
      {"node_id": "A1", "name": "A-1", "panel_type": "ch_panel"},
      {"node_id": "A2", "name": "A-2", "panel_type": "ch_panel"},
      {"node_id": "A3", "name": "A-3", "panel_type": "dspc_display"}]},
    {"id": "G2", "name": "Hall 2", "machines": [
      {"node_id": "B1", "name": "B-1", "panel_type": "ch_panel"},
      {"node_id": "B2", "name": "B-2", "panel_type": "ch_panel"},
      {"node_id": "B3", "name": "B-3", "panel_type": "ch_panel"}]}],
  "workers": [{"id": 1, "name": "Asha"}, {"id": 2, "name": "Ravi"}]
})");

// The types the catalogue test walks through. Each string goes out as report_type and must come
// back in the file name, as in "ZUVO-live-". The order sheet is left out because it needs an
// order_id; the refusals test covers it.
constexpr const char *kTypes[] = {"live",
                                  "rolls_production",
                                  "overall",
                                  "shift_comparison",
                                  "production_efficiency",
                                  "stop_time_analysis",
                                  "rpm_changes",
                                  "set_counter_changes",
                                  "machine_analysis",
                                  "worker_timings"};

// Fixture that puts a report job table on top of the simulated factory. Requests go through the
// router's function table, except in scope_of, which calls the scope resolver directly to look at
// windows and machines that a PDF would hide.
class ReportFunctions
    : public lc::functions::test_support::SimulatedFactoryFixture {
protected:
  // The last shift that ended lies wholly inside the back-filled hours.
  ReportFunctions() : SimulatedFactoryFixture("lc-reports-", kFactory, 17, 7) {}

  // The base class runs first because the simulator, the store and now_ used below come from it.
  void SetUp() override {
    SimulatedFactoryFixture::SetUp();
    // One ingest cycle, so that the live records exist.
    sim_->advance_to(now_ + 6000);
    // Direct mode is the starting point, so a test gets the PDF in the reply itself unless it
    // switches the mode.
    start_jobs(ReportMode::Direct);
  }
  void TearDown() override {
    // The job table was built on the store and on a folder under dir_, so it has to be gone before
    // the base class teardown runs.
    jobs_.reset();
    SimulatedFactoryFixture::TearDown();
  }

  // Also serves as a restart: the new table is built on the same store and folder, so it finds
  // what the old one left there. The reset comes first because make_unique would otherwise build
  // the new table while the old one was still working on the same data.
  void start_jobs(ReportMode mode, const lc::Clock *clock = nullptr) {
    jobs_.reset();
    jobs_ = std::make_unique<ReportJobs>(*store_, dir_ / "reports",
                                         clock ? *clock : clock_, mode);
    // After a restart the names are already in the map. A plain insert would keep the old entries,
    // which were made for the table just destroyed; insert_or_assign replaces them.
    for (auto &[name, spec] : lc::reports::report_functions(*jobs_))
      functions_.insert_or_assign(name, spec);
  }
  // Replaces all three controls at once. A call that leaves out fail_next therefore also clears a
  // failure still waiting for a job, and a call with hold false releases the jobs held so far.
  void set_controls(ReportMode mode, bool hold, std::string fail_next = {}) {
    jobs_->set_controls({mode, hold, std::move(fail_next)});
  }

  // Sends as the owner unless another user is given; that user's own token then goes with the
  // request.
  lc::server::Response send(const std::string &fn, const json &body,
                            const lc::auth::UserRecord *who = nullptr) {
    return respond(http::verb::post, "/functions/" + fn,
                   token(who ? *who : owner_), body.dump());
  }
  // A wrong status is recorded with the first 300 characters of the answer, but the test goes on.
  // A body that is not JSON gives a discarded value instead of an exception.
  json post(const std::string &fn, const json &body, int status,
            const lc::auth::UserRecord *who = nullptr) {
    const auto res = send(fn, body, who);
    EXPECT_EQ(static_cast<int>(res.result()), status)
        << fn << " " << res.body().substr(0, 300);
    return json::parse(res.body(), nullptr, false);
  }

  // A window of the simulated hours that is not a shift.
  json hours_filters(json extra = json::object()) {
    // Three hours, from five to two hours ago, on both gateways. Keys in extra replace those set
    // here and new ones are added: {"format", "both"} overrides "pdf". The replacement is whole,
    // so a gateway_uids list in extra is not merged with G1 and G2.
    json f = {{"mode", "date_shift"},
              {"report_by", "gateway"},
              {"gateway_uids", {"G1", "G2"}},
              {"shift_start_ms", now_ - 5 * kHourMs},
              {"shift_end_ms", now_ - 2 * kHourMs},
              {"format", "pdf"}};
    f.update(extra);
    return f;
  }
  // The outer gateway_uid is G1 whatever the filters name. It matters when the filters pick no
  // gateway: the scope is then G1 alone, as the shift test checks.
  json request(const std::string &type, const json &filters) {
    return {{"gateway_uid", "G1"},
            {"report_type", type},
            {"factory_id", "f1"},
            {"filters", filters}};
  }

  // The newest shift that has ended, from the factory's own timetable.
  lc::factory::ShiftOccurrence last_ended_shift() {
    const auto zone = *lc::TimeZone::load("Asia/Kolkata");
    const auto doc =
        store_->get_document("factory_configs/f1/shift_config/current");
    const auto timetable = lc::factory::parse_shift_timetable(
        lc::docstore::plain_from_fields(doc->fields()));
    std::optional<lc::factory::ShiftOccurrence> best;
    // Today's local date may have no ended shift yet, for example soon after midnight, so
    // yesterday's shifts are looked at too. Among both days the latest end not after now_ wins; a
    // shift that ends exactly at now_ counts as ended.
    for (std::int64_t back : {0LL, 1LL}) {
      const auto day =
          lc::factory::zoned_date(zone, now_ - back * 24 * kHourMs);
      for (const auto &o : lc::factory::occurrences_on(timetable, zone, day))
        if (o.end_ms <= now_ && (!best || o.end_ms > best->end_ms))
          best = o;
    }
    // Relies on the timetable having at least one shift among those two days that has already
    // ended.
    return *best;
  }

  // With another user the gateway and factory change to that user's own, G9 and f2. The request
  // then passes as a normal one from that account, and what is tested is whether the job itself is
  // kept from them.
  json job_status(const std::string &id, int status = 200,
                  const lc::auth::UserRecord *who = nullptr) {
    return post("getReportJobStatus",
                {{"gateway_uid", who ? "G9" : "G1"},
                 {"factory_id", who ? "f2" : "f1"},
                 {"job_id", id}},
                status, who);
  }
  // Asks up to 600 times, 50 ms apart, so for at least 30 seconds. A status is added to seen only
  // when it differs from the last one, and a status shorter than the polling gap can be missed.
  // Callers may check which statuses appear but cannot demand "running".
  json wait_for_job(const std::string &id, std::vector<std::string> &seen) {
    for (int i = 0; i < 600; ++i) {
      json s = job_status(id);
      const std::string status = s.value("status", "");
      if (seen.empty() || seen.back() != status)
        seen.push_back(status);
      if (status == "done" || status == "failed")
        return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the job did not finish";
    return {};
  }

  // An empty format leaves the field out of the request, which must then give the PDF. As in
  // job_status, another user asks with their own gateway and factory.
  lc::server::Response history_file(const std::string &report_id,
                                    const std::string &format = {},
                                    const lc::auth::UserRecord *who = nullptr) {
    json body = {{"gateway_uid", who ? "G9" : "G1"},
                 {"factory_id", who ? "f2" : "f1"},
                 {"report_id", report_id}};
    if (!format.empty())
      body["format"] = format;
    return send("getReportHistoryFile", body, who);
  }

  // The scope a request resolves to, as the function sees it.
  std::variant<lc::reports::ReportScope, lc::functions::Reply>
  scope_of(const std::string &type, const json &filters) {
    // The call is put together by hand with the owner as caller, so resolve_scope can run without
    // the router and without building a report. The result is either the scope or the reply that
    // refuses it.
    lc::server::Request req{http::verb::post, "/functions/generateReportPdf",
                            11};
    lc::server::Incoming in{
        req, "/functions/generateReportPdf", {}, "127.0.0.1"};
    lc::auth::Caller caller{owner_.uid, owner_.email, json::object(), 0};
    lc::functions::Call call{*services_, in, &caller, request(type, filters)};
    const auto m = lc::auth::membership_of(*store_, caller);
    return lc::reports::resolve_scope(call, *m, type, filters);
  }

  // The machines a pick resolves to, as "gateway__node".
  std::vector<std::string> machine_keys(const json &slave_uids,
                                        const json &gateway_uids) {
    const auto scoped =
        scope_of("overall", hours_filters({{"report_by", "machines"},
                                           {"slave_uids", slave_uids},
                                           {"gateway_uids", gateway_uids}}));
    // A refusal is recorded with its body here, so the log shows why the scope failed and not just
    // that the key list came back empty.
    if (const auto *refused = std::get_if<lc::functions::Reply>(&scoped)) {
      ADD_FAILURE() << slave_uids.dump() << " " << refused->body.dump();
      return {};
    }
    std::vector<std::string> keys;
    // The keys keep the order of the scope, and the callers compare whole vectors, so the order of
    // machines is tested along with their number.
    for (const auto &m : std::get<lc::reports::ReportScope>(scoped).machines)
      keys.push_back(m.gateway + "__" + m.node);
    return keys;
  }

  // Checks the type, a minimum size and the "%PDF-" signature, which together tell a real document
  // from an error body or an empty file. The contents are not read.
  static void expect_pdf(const lc::server::Response &res) {
    EXPECT_EQ(res[http::field::content_type], "application/pdf");
    EXPECT_GE(res.body().size(), 1000u);
    EXPECT_EQ(res.body().substr(0, 5), "%PDF-");
  }
  static void expect_xlsx(const lc::server::Response &res) {
    EXPECT_EQ(res.result(), http::status::ok) << res.body().substr(0, 200);
    EXPECT_EQ(res[http::field::content_type], lc::reports::kXlsxType);
    EXPECT_GE(res.body().size(), 100u);
    // A spreadsheet of this kind is a ZIP package, and those begin with the bytes P, K, 3, 4.
    EXPECT_EQ(res.body().substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_TRUE(std::string(res["X-Report-Filename"]).ends_with(".xlsx"));
  }

  // Held by pointer so that start_jobs can destroy the table and build another in the middle of a
  // test.
  std::unique_ptr<ReportJobs> jobs_;
};

// Distinct ids "id-1" to "id-n".
json many_ids(std::size_t n) {
  // None of these ids belongs to the factory, so a long list tests the limits and the lookup work
  // without adding machines to the report.
  json ids = json::array();
  for (std::size_t i = 1; i <= n; ++i)
    ids.push_back("id-" + std::to_string(i));
  return ids;
}

// "ZUVO-overall-2026-12-14" then "-" and ASCII letters, digits and "-" (the
// shift), then ".pdf". (std::regex trips GCC 12's uninitialised warning under
// the sanitizers.)
bool is_overall_file_name(const std::string &name) {
  const std::string head = "ZUVO-overall-", tail = ".pdf";
  // The head is 13 characters, the date 10 and the tail 4, so 27 is the shortest name accepted.
  // This check also keeps the substr calls below in range and stops head and tail from
  // overlapping.
  if (!name.starts_with(head) || !name.ends_with(tail) ||
      name.size() < head.size() + 10 + tail.size())
    return false;
  const std::string date = name.substr(head.size(), 10);
  for (std::size_t i = 0; i < date.size(); ++i) {
    // In "2026-12-14" the dashes stand at indexes 4 and 7 and digits everywhere else. The shape is
    // checked, not whether such a day exists.
    const bool dash = i == 4 || i == 7;
    if (dash ? date[i] != '-'
             : !std::isdigit(static_cast<unsigned char>(date[i])))
      return false;
  }
  // What is left between the date and ".pdf": "ZUVO-overall-2026-12-14-Shift-A.pdf" has 35
  // characters, and 35 - 13 - 10 - 4 leaves the 8 of "-Shift-A".
  const std::string shift = name.substr(
      head.size() + 10, name.size() - head.size() - 10 - tail.size());
  // No shift part at all is fine, since a window given in plain times need not be a shift. A lone
  // "-" is not.
  return shift.empty() ||
         (shift.size() > 1 && shift[0] == '-' &&
          std::all_of(shift.begin(), shift.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '-';
          }));
}

TEST_F(ReportFunctions, ADirectAnswerIsThePdfWithItsNameAndCopyId) {
  const auto plain =
      send("generateReportPdf", request("overall", hours_filters()));
  ASSERT_EQ(plain.result(), http::status::ok) << plain.body().substr(0, 300);
  expect_pdf(plain);
  const std::string name(plain["X-Report-Filename"]);
  EXPECT_TRUE(is_overall_file_name(name)) << name;
  // The header must be absent, not merely empty, when no spreadsheet was asked for.
  EXPECT_EQ(plain.count("X-Report-Xlsx-Id"), 0u);

  // There are two ways to ask for the spreadsheet as well, and both must act alike: the reply body
  // stays the PDF and the header carries an id. That one id then fetches either form from the
  // history.
  for (const json &asks : {json{{"format", "both"}},
                           json{{"format", "pdf"}, {"include_xlsx", true}}}) {
    const auto both =
        send("generateReportPdf", request("overall", hours_filters(asks)));
    ASSERT_EQ(both.result(), http::status::ok);
    expect_pdf(both);
    const std::string copy(both["X-Report-Xlsx-Id"]);
    ASSERT_FALSE(copy.empty()) << asks.dump();
    expect_xlsx(history_file(copy, "xlsx"));
    expect_pdf(history_file(copy));
  }
}

TEST_F(ReportFunctions, AShiftOfADateNamesTheFileAfterTheShift) {
  const auto shift = last_ended_shift();
  const auto zone = *lc::TimeZone::load("Asia/Kolkata");
  // The date is taken from the start of the shift, so a shift that runs past midnight is asked for
  // and named by the day it began.
  const std::string date =
      lc::day_key(lc::factory::zoned_date(zone, shift.start_ms));
  const auto res = send("generateReportPdf",
                        request("overall", {{"mode", "date_shift"},
                                            {"date", date},
                                            {"shift_index", shift.index}}));
  ASSERT_EQ(res.result(), http::status::ok) << res.body().substr(0, 300);
  expect_pdf(res);
  std::string label;
  // Spaces become dashes in the file name: a label "Shift A" would give "Shift-A".
  for (char c : shift.label)
    label += c == ' ' ? '-' : c;
  EXPECT_EQ(std::string(res["X-Report-Filename"]),
            "ZUVO-overall-" + date + "-" + label + ".pdf");

  // The same shift is resolved again without a mode, to compare the exact window with the
  // timetable, which the PDF cannot show.
  const auto scope = std::get<lc::reports::ReportScope>(
      scope_of("overall", {{"date", date}, {"shift_index", shift.index}}));
  ASSERT_EQ(scope.windows.size(), 1u);
  EXPECT_EQ(scope.windows[0].start_ms, shift.start_ms);
  EXPECT_EQ(scope.windows[0].end_ms, shift.end_ms);
  EXPECT_EQ(scope.machines.size(), 3u) << "report_by gateway: G1 alone";
  EXPECT_NE(scope.scope_line.find(date), std::string::npos);
  EXPECT_NE(scope.scope_line.find("3 machines"), std::string::npos);

  // Side A is given by date and shift index, side B by plain times, so the two sides must be
  // resolved independently and still come back in the order A, B.
  const std::int64_t b = now_ - 4 * kHourMs;
  const auto both = std::get<lc::reports::ReportScope>(
      scope_of("shift_comparison", {{"date_a", date},
                                    {"shift_index_a", shift.index},
                                    {"shift_start_ms_b", b},
                                    {"shift_end_ms_b", b + kHourMs}}));
  ASSERT_EQ(both.windows.size(), 2u);
  EXPECT_EQ(both.windows[0].start_ms, shift.start_ms) << "A first";
  EXPECT_EQ(both.windows[1].start_ms, b);
  EXPECT_NE(both.scope_line.find(" compared with "), std::string::npos);
}

TEST_F(ReportFunctions, EveryCatalogueTypeComesBackAsAPdf) {
  // Starts of the two comparison windows. Each lasts 3 hours, so A runs from 8 to 5 hours ago and
  // B from 4 to 1 hour ago: both ended, with no overlap.
  const std::int64_t a = now_ - 8 * kHourMs, b = now_ - 4 * kHourMs;
  for (const char *type : kTypes) {
    json filters = hours_filters();
    // The live report takes no window, and the comparison takes two under their own keys. The
    // other types share the ordinary window.
    if (std::string(type) == "live") {
      filters = {{"mode", "live"},
                 {"report_by", "gateway"},
                 {"gateway_uids", {"G1", "G2"}}};
    } else if (std::string(type) == "shift_comparison") {
      filters = {{"mode", "shift_vs_shift"},
                 {"shift_start_ms_a", a},
                 {"shift_end_ms_a", a + 3 * kHourMs},
                 {"shift_start_ms_b", b},
                 {"shift_end_ms_b", b + 3 * kHourMs}};
    }
    const auto res = send("generateReportPdf", request(type, filters));
    ASSERT_EQ(res.result(), http::status::ok)
        << type << " " << res.body().substr(0, 300);
    expect_pdf(res);
    EXPECT_TRUE(std::string(res["X-Report-Filename"])
                    .starts_with(std::string("ZUVO-") + type + "-"))
        << type;
  }
}

TEST_F(ReportFunctions, AForcedJobGoesThroughEveryStatus) {
  // Holding the queue before the request is what makes "queued" certain to be seen; an unheld job
  // could be finished by the first poll.
  set_controls(ReportMode::Job, true);
  const json queued =
      post("generateReportPdf",
           request("overall", hours_filters({{"format", "both"}})), 202);
  EXPECT_EQ(queued["ok"], true);
  EXPECT_EQ(queued["factory_id"], "f1");
  EXPECT_GE(queued["wait_minutes"].get<int>(), 1);
  const std::string id = queued["job_id"];
  // Gives a worker time to pick the job up if the hold did not work. Without the pause, "queued"
  // would prove nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(job_status(id)["status"], "queued") << "held";

  set_controls(ReportMode::Job, false);
  // Starts with the status already seen above, so wait_for_job adds only what follows it.
  std::vector<std::string> seen = {"queued"};
  const json done = wait_for_job(id, seen);
  EXPECT_EQ(seen.back(), "done");
  // "running" is allowed but not required, because a quick build can pass through it between two
  // polls.
  for (const auto &s : seen)
    EXPECT_TRUE(s == "queued" || s == "running" || s == "done") << s;
  EXPECT_EQ(done["has_xlsx"], true);
  const std::string report = done["report_id"];
  const auto pdf = history_file(report);
  ASSERT_EQ(pdf.result(), http::status::ok);
  expect_pdf(pdf);
  EXPECT_TRUE(
      std::string(pdf["X-Report-Filename"]).starts_with("ZUVO-overall-"));
  expect_xlsx(history_file(report, "xlsx"));

  // The failure is set before the next request and is used up by that job. The third job, sent
  // without touching the controls again, must succeed.
  set_controls(ReportMode::Job, false, "Stopped on purpose for the test.");
  const json second =
      post("generateReportPdf", request("overall", hours_filters()), 202);
  seen.clear();
  const json failed = wait_for_job(second["job_id"], seen);
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["error"], "Stopped on purpose for the test.");
  EXPECT_EQ(jobs_->controls().fail_next, "") << "fails one job only";

  const json third =
      post("generateReportPdf", request("overall", hours_filters()), 202);
  seen.clear();
  const json plain = wait_for_job(third["job_id"], seen);
  EXPECT_EQ(plain["status"], "done");
  EXPECT_EQ(plain["has_xlsx"], false);
  // The third job asked for a PDF only, so its report exists but the spreadsheet form of it
  // answers not found.
  const auto no_copy = history_file(plain["report_id"], "xlsx");
  EXPECT_EQ(no_copy.result(), http::status::not_found);
  EXPECT_EQ(json::parse(no_copy.body())["error"],
            "This report has no Excel copy.");
}

TEST_F(ReportFunctions, AutoMakesAJobOnlyAboveTwoThousandMachineHours) {
  set_controls(ReportMode::Automatic, false);
  struct Case {
    std::int64_t hours; // x 6 machines
    int status;
  };
  // Machine-hours are hours times the 6 machines: 3 gives 18 and 333 gives 1998, both answered
  // directly, while 334 gives 2004 and becomes a job. These are the nearest whole hours on either
  // side of 2000.
  for (const Case c : {Case{3, 200}, Case{333, 200}, Case{334, 202}}) {
    const std::int64_t end = now_ - 2 * kHourMs;
    const auto res =
        send("generateReportPdf",
             request("overall",
                     hours_filters({{"shift_start_ms", end - c.hours * kHourMs},
                                    {"shift_end_ms", end}})));
    EXPECT_EQ(static_cast<int>(res.result()), c.status) << c.hours;
  }
}

TEST_F(ReportFunctions, ARestartFailsTheJobsItCutOffAndKeepsTheFiles) {
  // A report made directly is kept as well, and its id is used below to show that files outlive
  // the table that wrote them.
  set_controls(ReportMode::Direct, false);
  const auto direct =
      send("generateReportPdf",
           request("overall", hours_filters({{"format", "both"}})));
  ASSERT_EQ(direct.result(), http::status::ok);
  const std::string kept(direct["X-Report-Xlsx-Id"]);

  // The hold makes sure the job is still unfinished when the table is destroyed. Otherwise it
  // might be done before the restart and nothing would be cut off.
  set_controls(ReportMode::Job, true);
  const json queued =
      post("generateReportPdf", request("overall", hours_filters()), 202);
  start_jobs(ReportMode::Job); // the local cloud restarts
  const json cut = job_status(queued["job_id"]);
  EXPECT_EQ(cut["status"], "failed");
  EXPECT_EQ(cut["error"], lc::reports::kRestartSentence);
  expect_pdf(history_file(kept));

  // 49 hours are added to the skew of the current clock, one hour more than two days. The report
  // fetched a moment ago must then be gone, with its own sentence and not a general error.
  const lc::Clock two_days_on(clock_.skew_ms() + 49 * kHourMs);
  start_jobs(ReportMode::Job, &two_days_on);
  const auto gone = history_file(kept);
  EXPECT_EQ(gone.result(), http::status::not_found);
  EXPECT_EQ(json::parse(gone.body())["error"],
            "This report is no longer kept. Generate it again.");
}

TEST_F(ReportFunctions, AFailedBuildAnswersASentenceAndTheServerGoesOn) {
  // The files folder cannot be written: a file stands where it should be.
  std::filesystem::remove_all(dir_ / "reports");
  { std::ofstream(dir_ / "reports") << "in the way"; }
  // In direct mode the failure comes back in the reply itself, as a 500 with a code.
  const json direct =
      post("generateReportPdf", request("overall", hours_filters()), 500);
  EXPECT_EQ(direct["code"], "BUILD_FAILED");
  EXPECT_EQ(direct["error"], "The report could not be built. Try again.");

  // The same failure in job mode cannot change the reply, which is already a 202. It must show up
  // as a failed job with the same sentence.
  set_controls(ReportMode::Job, false);
  const json queued =
      post("generateReportPdf", request("overall", hours_filters()), 202);
  std::vector<std::string> seen;
  const json failed = wait_for_job(queued["job_id"], seen);
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["error"], "The report could not be built. Try again.");

  // The folder is put back without a restart, so the last request shows that the same job table
  // recovers by itself.
  std::filesystem::remove(dir_ / "reports");
  std::filesystem::create_directories(dir_ / "reports");
  set_controls(ReportMode::Direct, false);
  expect_pdf(send("generateReportPdf", request("overall", hours_filters())));
}

TEST_F(ReportFunctions, EachMachineIsCountedOnceWhateverItsForm) {
  struct Case {
    json slave_uids;
    json gateway_uids;
    // The expected machines in "gateway__node" form, in the order they must come back.
    std::vector<std::string> keys;
  };
  // m1 is the registry machine on A1 (seeded in the factory's order).
  const std::vector<Case> cases = {
      {{"G1__A1", "A1"}, {"G1"}, {"G1__A1"}},
      {{"G1__A1", "A1", "m1"}, {"G1"}, {"G1__A1"}},
      {{"m1", "G1__A1"}, {"G1"}, {"G1__A1"}},
      {{"G1__A2", "A2", "G2__B1", "B1"}, {"G1", "G2"}, {"G1__A2", "G2__B1"}},
      {{"A1", "B1"}, {"G1"}, {"G1__A1"}},
      {{"m4"}, {"G1"}, {"G2__B1"}},
  };
  // "G1__A1", "A1" and "m1" all mean one machine and must collapse into one entry. A bare node id
  // is looked up only on the gateways asked, so B1 drops out when only G1 is named. A registry id
  // is not bound that way: m4 finds G2__B1 even though the request names G1.
  for (const auto &c : cases)
    EXPECT_EQ(machine_keys(c.slave_uids, c.gateway_uids), c.keys)
        << c.slave_uids.dump();
  const auto named = std::get<lc::reports::ReportScope>(scope_of(
      "overall",
      hours_filters({{"report_by", "machines"}, {"slave_uids", {"m1"}}})));
  ASSERT_EQ(named.machines.size(), 1u);
  EXPECT_EQ(named.machines[0].name, "A-1");
  EXPECT_EQ(named.machines[0].machine_id, "m1");
}

TEST_F(ReportFunctions, ABareNodeIdNamesOnlyThePanelPickedWithItsGateway) {
  // Panels numbered 1 to 5 on each gateway.
  store_->write_documents([&](lc::store::DocumentBatch &b) {
    // Both gateways get the same node ids on purpose, so that a bare "3" could mean a panel on
    // either.
    for (const std::string g : {"G1", "G2"}) {
      json machines = json::array();
      for (const char *node : {"1", "2", "3", "4", "5"})
        machines.push_back({{"node_id", node}, {"panel_type", "ch_panel"}});
      b.set(
          "factory_configs/f1/gateways/" + g,
          lc::docstore::fields_from_plain({{"id", g}, {"machines", machines}}));
    }
  });
  struct Case {
    json slave_uids;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      // What the page sends for G1/3 and G2/5.
      {{"G1__3", "G2__5", "3", "5"}, {"G1__3", "G2__5"}},
      {{"3", "G1__3"}, {"G1__3"}},
      // An id sent only bare still means that panel on each gateway asked.
      {{"G1__3", "3", "2"}, {"G1__3", "G1__2", "G2__2"}},
  };
  // In the last case "3" was already picked as G1__3, so the bare "3" adds nothing and does not
  // pull in G2__3. "2" came only bare, so it gives G1__2 and G2__2. The second case has the bare
  // id first, so the rule cannot depend on the order of the list.
  for (const auto &c : cases)
    EXPECT_EQ(machine_keys(c.slave_uids, {"G1", "G2"}), c.keys)
        << c.slave_uids.dump();
}

TEST_F(ReportFunctions, BadRequestsAreRefusedWithASentence) {
  // One refused request. The text in what only labels failures; status and code are what the
  // answer must carry.
  struct Case {
    const char *what;
    json body;
    int status;
    std::string code;
  };
  const auto with = [&](const std::string &type, json filters) {
    return request(type, std::move(filters));
  };
  json no_gateway = with("overall", hours_filters());
  no_gateway.erase("gateway_uid");
  json no_type = with("overall", hours_filters());
  no_type.erase("report_type");
  // The end lies one hour after now_, so the window has not finished.
  json unended = hours_filters();
  unended["shift_end_ms"] = now_ + kHourMs;
  // Only the start is taken out. The end alone, with no date to fall back on, is not a window.
  json no_window = hours_filters();
  no_window.erase("shift_start_ms");
  // The status tells the kinds of refusal apart: 400 for a malformed request, 403 for another
  // factory's things, 404 for something named outright that does not exist, 422 for a sound
  // request with nothing to report. So "G1__Z9" gives 404, while the bare "nothing" simply matches
  // no machine and gives 422.
  const std::vector<Case> cases = {
      {"no gateway", no_gateway, 400, "VALIDATION"},
      {"no type", no_type, 400, "VALIDATION"},
      {"filters not an object", with("overall", json::array()), 400,
       "VALIDATION"},
      {"mode of another type",
       with("overall", hours_filters({{"mode", "live"}})), 400, "VALIDATION"},
      {"window not ended", with("overall", unended), 400, "VALIDATION"},
      {"no window, no date", with("overall", no_window), 400, "VALIDATION"},
      {"backwards window",
       with("overall", hours_filters({{"shift_end_ms", now_ - 6 * kHourMs}})),
       400, "VALIDATION"},
      {"a direct spreadsheet",
       with("overall", hours_filters({{"format", "xlsx"}})), 400, "VALIDATION"},
      {"a comparison with one side",
       with("shift_comparison", {{"shift_start_ms_a", now_ - 5 * kHourMs},
                                 {"shift_end_ms_a", now_ - 4 * kHourMs}}),
       400, "VALIDATION"},
      {"report_by of another kind",
       with("overall", hours_filters({{"report_by", "hall"}})), 400,
       "VALIDATION"},
      {"slave_uids not a list",
       with("overall", hours_filters({{"report_by", "machines"},
                                      {"slave_uids", "G1__A1"}})),
       400, "VALIDATION"},
      {"an order sheet without its order", with("order_summary", {}), 400,
       "VALIDATION"},
      {"an order sheet with a spreadsheet",
       with("order_summary", {{"order_id", "o1"}, {"format", "both"}}), 400,
       "VALIDATION"},
      {"an order sheet of no order",
       with("order_summary", {{"order_id", "o1"}}), 404, "not-found"},
      {"no machine resolved",
       with("overall", hours_filters({{"report_by", "machines"},
                                      {"slave_uids", {"B1", "nothing"}},
                                      {"gateway_uids", {"G1"}}})),
       422, "NO_DATA"},
      {"no machine picked",
       with("overall", hours_filters({{"report_by", "machines"},
                                      {"slave_uids", json::array()}})),
       422, "NO_DATA"},
      {"no minute in the window",
       with("overall", hours_filters({{"shift_start_ms", now_ - 40 * kHourMs},
                                      {"shift_end_ms", now_ - 38 * kHourMs}})),
       422, "NO_DATA"},
      {"another factory's gateway",
       with("overall", hours_filters({{"gateway_uids", {"G1", "G9"}}})), 403,
       "permission-denied"},
      {"another factory's machine",
       with("overall", hours_filters({{"report_by", "machines"},
                                      {"slave_uids", {"G9__X1"}}})),
       403, "permission-denied"},
      {"too many machine ids",
       with("overall", hours_filters({{"report_by", "machines"},
                                      {"slave_uids", many_ids(10'001)}})),
       400, "VALIDATION"},
      {"too many gateways",
       with("overall", hours_filters({{"gateway_uids", many_ids(501)}})), 400,
       "VALIDATION"},
      {"a machine the gateway lacks",
       with("overall", hours_filters({{"report_by", "machines"},
                                      {"slave_uids", {"G1__Z9"}}})),
       404, "not-found"},
  };
  for (const auto &c : cases) {
    const json answer = post("generateReportPdf", c.body, c.status);
    EXPECT_EQ(answer["ok"], false) << c.what;
    EXPECT_EQ(answer.value("code", ""), c.code) << c.what;
    // Each refusal must carry text that ends in a full stop, so that a bare code or an empty
    // message does not pass.
    const std::string sentence = answer.value("error", "");
    EXPECT_TRUE(!sentence.empty() && sentence.back() == '.')
        << c.what << ": " << sentence;
  }
  EXPECT_EQ(
      post("generateReportPdf", with("report_of_nothing", {}), 400)["code"],
      "UNKNOWN_REPORT");
  // The gateway is ours but the factory named is f2, so the two do not belong together and the
  // request is refused.
  json asked_other = with("overall", hours_filters());
  asked_other["factory_id"] = "f2";
  EXPECT_EQ(post("generateReportPdf", asked_other, 403)["ok"], false);
}

// Takes the one answer of an exchange and the thread it came from.
class AnswerCatcher : public lc::server::Responder {
public:
  // Runs on whichever thread produced the answer, which is why the thread id is taken here and not
  // in wait. The lock covers both values, so the waiting thread cannot see one without the other.
  void send(lc::server::Response response) override {
    std::lock_guard lock(mutex_);
    response_ = std::move(response);
    thread_ = std::this_thread::get_id();
    arrived_.notify_all();
  }
  // The streaming calls do nothing: these tests expect the answer through send, and one that came
  // as a stream would make wait time out.
  void begin_stream(lc::server::Response) override {}
  void write_chunk(std::string) override {}
  void end_stream() override {}
  // Always open, so the sender has no reason to drop the answer as if the client had left.
  bool is_open() const override { return true; }
  void on_close(std::function<void()>) override {}

  // The answer and its thread; none when it is not there within a minute.
  std::optional<std::pair<lc::server::Response, std::thread::id>> wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers an answer that arrived before the wait began, as well as wake-ups
    // without one.
    if (!arrived_.wait_for(lock, std::chrono::minutes(1),
                           [&] { return response_.has_value(); }))
      return std::nullopt;
    return std::pair{*response_, thread_};
  }

private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<lc::server::Response> response_;
  std::thread::id thread_;
};

TEST_F(ReportFunctions, TheScopeIsResolvedOffTheThreadThatTookTheRequest) {
  // Many ids that name no machine: all of the work is in the scope.
  json ids = many_ids(9'999);
  // With this one the list holds exactly 10,000 ids, which is accepted, while the refusals test
  // has 10,001 turned down. It is also the only id that names a machine, so the report has
  // something to show and answers 200.
  ids.push_back("G1__A1");
  const std::string body =
      request("overall",
              hours_filters({{"report_by", "machines"}, {"slave_uids", ids}}))
          .dump();
  lc::server::Request req{http::verb::post, "/functions/generateReportPdf", 11};
  req.set(http::field::authorization, "Bearer " + token(owner_));
  req.body() = body;
  const lc::server::Incoming in{
      req, "/functions/generateReportPdf", {}, "127.0.0.1"};
  const auto catcher = std::make_shared<AnswerCatcher>();
  // Called on the test's own thread, which plays the part of the thread that took the request. The
  // answer must come from a different one.
  lc::functions::dispatch_async(*services_, functions_, in, catcher);
  const auto answer = catcher->wait();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->first.result(), http::status::ok)
      << answer->first.body().substr(0, 300);
  expect_pdf(answer->first);
  EXPECT_NE(answer->second, std::this_thread::get_id());

  // A refusal that only the scope finds comes from there too.
  req.body() = request("overall", hours_filters({{"report_by", "machines"},
                                                 {"slave_uids", many_ids(3)}}))
                   .dump();
  // A new catcher is needed because the first still holds its answer and its wait would return at
  // once. The request body was changed only after that answer had arrived.
  const auto refused = std::make_shared<AnswerCatcher>();
  lc::functions::dispatch_async(*services_, functions_, in, refused);
  const auto none = refused->wait();
  ASSERT_TRUE(none);
  EXPECT_EQ(none->first.result(), http::status::unprocessable_entity);
  EXPECT_NE(none->second, std::this_thread::get_id());
}

TEST_F(ReportFunctions, AnotherFactoryGetsNeitherOurJobsNorOurReports) {
  set_controls(ReportMode::Job, false);
  const json queued =
      post("generateReportPdf",
           request("overall", hours_filters({{"format", "both"}})), 202);
  std::vector<std::string> seen;
  const json done = wait_for_job(queued["job_id"], seen);
  const std::string report = done["report_id"];

  // The job exists but belongs to f1, so the stranger gets the same 404 as for an unknown id. The
  // answer must give away neither its status nor its report id.
  const json theirs = job_status(queued["job_id"], 404, &stranger_);
  EXPECT_FALSE(theirs.contains("status"));
  EXPECT_FALSE(theirs.dump().find(report) != std::string::npos);
  // Both forms are tried, and the content type is checked to show that an error came back and not
  // the bytes of the file.
  for (const std::string format : {"", "xlsx"}) {
    const auto file = history_file(report, format, &stranger_);
    EXPECT_EQ(file.result(), http::status::not_found);
    EXPECT_TRUE(std::string(file[http::field::content_type])
                    .starts_with("application/json"));
  }
  // Naming our gateway from their account is refused before anything is read.
  const json via_ours = post(
      "getReportJobStatus",
      {{"gateway_uid", "G1"}, {"job_id", queued["job_id"]}}, 403, &stranger_);
  EXPECT_EQ(via_ours["ok"], false);
  EXPECT_EQ(job_status("no-such-job", 404)["ok"], false);
  EXPECT_EQ(history_file("no-such-report").result(), http::status::not_found);
}

// Resident memory of the process, in bytes.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A build that leaves 96 MiB free below a block it keeps: the allocator
// cannot give those pages back by itself, only a trim can.
TEST(ReportJobTable, AFinishedJobHandsItsFreedMemoryBack) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  // The test depends on how glibc keeps freed memory. Address sanitizer puts its own allocator in
  // place, so the figures would mean nothing there.
  GTEST_SKIP() << "glibc's allocator only";
#endif
  // The process id keeps runs side by side apart, and the folder is cleared first in case an
  // earlier process with the same id left one.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("lc-report-memory-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  lc::Clock clock;
  // 1536 blocks of 64 KiB make 96 MiB. The block size stays under glibc's default mmap threshold
  // of 128 KiB; larger blocks could get mappings of their own, which go back to the system as soon
  // as they are freed.
  constexpr std::size_t kBlock = 64 * 1024, kBlocks = 1536;
  // Declared outside the inner block so that it outlives the job table, whose worker writes to it
  // through a reference.
  std::unique_ptr<char[]> kept;
  {
    // The store is declared before the jobs so that it is destroyed after them. Both are gone at
    // the end of this block, before the folder is deleted.
    lc::store::Store store(dir / "db.sqlite", clock);
    ReportJobs jobs(store, dir / "reports", clock, ReportMode::Job, 1);
    // Measured once the store and the table exist, so their own memory does not count against the
    // job.
    const std::size_t before = resident_bytes();
    const std::string id = jobs.queue_job(
        "f1",
        [&kept] {
          std::vector<std::unique_ptr<char[]>> figures;
          for (std::size_t i = 0; i < kBlocks; ++i) {
            figures.emplace_back(new char[kBlock]);
            // Writing to the block makes its pages resident. Memory that is allocated but never
            // touched would not show in the measurement.
            std::memset(figures.back().get(), 1, kBlock);
          }
          // The last block lies at the top of the heap: nothing below it
          // can be unmapped from the top.
          kept = std::move(figures.back());
          figures.pop_back();
          return lc::reports::BuiltReport{"r.pdf", "%PDF-1.7 body", ""};
        },
        [](std::exception_ptr) { return std::string("It broke."); });
    bool done = false, back = false;
    // The status can turn to "done" before the memory is back, so both are polled together, for at
    // least a minute if need be.
    for (int i = 0; i < 6000 && !back; ++i) {
      const auto j = jobs.job(id);
      done = j && j->status == "done";
      // The limit is a third of 96 MiB, so 32 MiB above the starting point. That leaves room for
      // other memory use and still fails if most of the freed blocks stay resident.
      back = done && resident_bytes() < before + kBlock * kBlocks / 3;
      if (!back)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(done);
    EXPECT_TRUE(back) << "resident " << (resident_bytes() - before) / 1048576
                      << " MiB more than before the job";
  }
  std::filesystem::remove_all(dir);
}

// Jobs apart from the functions: a build that throws fails its job with the
// sentence given for it, and the workers go on.
TEST(ReportJobTable, AThrowingBuildFailsItsJobAndTheWorkersGoOn) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("lc-report-jobs-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  lc::Clock clock;
  {
    lc::store::Store store(dir / "db.sqlite", clock);
    ReportJobs jobs(store, dir / "reports", clock, ReportMode::Job);
    // Turns whatever the build threw into the text stored with the job. "boom" must not appear
    // there; the job shows "It broke." instead.
    const auto sentence = [](std::exception_ptr) {
      return std::string("It broke.");
    };
    // Queued before the good job, so the good one also shows that the throw did not stop the
    // workers.
    const std::string bad = jobs.queue_job(
        "f1",
        []() -> lc::reports::BuiltReport { throw std::runtime_error("boom"); },
        sentence);
    const std::string good = jobs.queue_job(
        "f1",
        [] {
          return lc::reports::BuiltReport{"r.pdf", "%PDF-1.7 body", ""};
        },
        sentence);
    // Polls 200 times, 10 ms apart, so for at least 2 seconds, and then returns a default job
    // instead of hanging the test.
    auto finished = [&](const std::string &id) {
      for (int i = 0; i < 200; ++i) {
        const auto j = jobs.job(id);
        if (j && (j->status == "done" || j->status == "failed"))
          return *j;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return lc::reports::ReportJob{};
    };
    const auto failed = finished(bad);
    EXPECT_EQ(failed.status, "failed");
    EXPECT_EQ(failed.error, "It broke.");
    const auto done = finished(good);
    // An assertion that stops the test, because the report id used next means something only for a
    // finished job.
    ASSERT_EQ(done.status, "done");
    const auto kept = jobs.report(done.report_id);
    ASSERT_TRUE(kept);
    // The flag picks the form: false must return exactly the PDF bytes the build handed over.
    EXPECT_EQ(jobs.file(*kept, false), "%PDF-1.7 body");
    EXPECT_FALSE(jobs.file(*kept, true));
  }
  std::filesystem::remove_all(dir);
}

} // namespace
