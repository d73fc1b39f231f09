/*
 * Answers the three report calls. generateReportPdf checks the caller and the request, resolves
 * the scope and wraps the build in one closure, which either runs on a worker and answers with the
 * PDF, or is queued and answered with a job id. A client polls getReportJobStatus with that id
 * until it gives a report id, then fetches the file with getReportHistoryFile. Refusals travel as
 * a Reply inside a variant, so each step can return early with one. The ReportJobs object is
 * shared by all three calls and must outlive them.
 */
#include "reports/report_functions.hpp"

#include <cmath>

#include "common/log.hpp"
#include "functions/fleet_access.hpp"
#include "reports/report_figures.hpp"
#include "reports/report_request.hpp"
#include "reports/report_writers.hpp"

namespace lc::reports {
namespace {
using functions::Call;
using functions::fail;
using functions::Reply;
using functions::trimmed_text;
using nlohmann::json;
using server::http::status;

constexpr const char *kNoDataSentence =
    "There is no data for the machines and period you picked, so there is "
    "nothing to put in a report.";
constexpr const char *kBuildFailedSentence =
    "The report could not be built. Try again.";

// The membership, after the factory and (when named) the gateway are checked.
std::variant<auth::Membership, Reply> caller_of(Call &call,
                                                bool gateway_required) {
  auto member = functions::member_of_requested_factory(call);
  if (std::holds_alternative<Reply>(member))
    return member;
  const std::string gateway = trimmed_text(call.input, "gateway_uid");
  if (gateway.empty() && gateway_required)
    return invalid_request("Give the gateway (gateway_uid).");
  if (!gateway.empty())
    if (auto refused = functions::check_gateway(
            call, std::get<auth::Membership>(member), gateway))
      return *refused;
  return member;
}

// Rethrows the exception to sort it by type, so the pointer must not be null. Having no data is an
// expected outcome and is not logged; other failures put their detail in the log and give the user
// a general sentence. Queued jobs use this function too, so both paths word a failure alike.
std::string failure_sentence(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const NoReportData &) {
    return kNoDataSentence;
  } catch (const std::exception &e) {
    log::error("reports", "A report could not be built.", {{"what", e.what()}});
  } catch (...) {
    log::error("reports", "A report could not be built.");
  }
  return kBuildFailedSentence;
}

// Runs on a report worker. Failures of the build or of keeping its files become replies here,
// because the worker loop has no handler of its own.
Reply direct_answer(ReportJobs &jobs, const std::string &factory,
                    const ReportJobs::Build &build) {
  try {
    const BuiltReport built = build();
    // The report is kept even though its PDF is answered at once: the reply carries one file, so
    // the Excel copy is fetched later by the id in the header.
    const KeptReport kept = jobs.keep(factory, built);
    Reply r = functions::file_reply(kPdfType, built.pdf);
    r.headers.emplace_back("X-Report-Filename", kept.filename);
    if (kept.has_xlsx)
      r.headers.emplace_back("X-Report-Xlsx-Id", kept.report_id);
    return r;
  } catch (const NoReportData &) {
    return fail(status::unprocessable_entity, kNoDataSentence, "NO_DATA");
  } catch (...) {
    return fail(status::internal_server_error,
                failure_sentence(std::current_exception()), "BUILD_FAILED");
  }
}

// Reads the request and its scope, then answers: a refusal, a queued job, or
// (later) the file from a worker.
Reply start_report(Call &call, ReportJobs &jobs) {
  auto member = caller_of(call, true);
  if (auto *refused = std::get_if<Reply>(&member))
    return *refused;
  const auto &m = std::get<auth::Membership>(member);
  const std::string type = trimmed_text(call.input, "report_type");
  if (type.empty())
    return invalid_request("Choose a report type (report_type).");
  if (!is_report_type(type))
    return fail(status::bad_request, "There is no report called " + type + ".",
                "UNKNOWN_REPORT");
  const json filters = call.input.value("filters", json::object());
  if (!filters.is_object())
    return invalid_request("The report filters must be an object.");
  const std::string format = trimmed_text(filters, "format");
  if (!format.empty() && format != "pdf" && format != "both")
    return invalid_request(
        "A report comes as a PDF (\"pdf\"), or as a PDF with its "
        "Excel copy (\"both\").");
  // Either setting asks for the Excel copy, so "pdf" with include_xlsx true still makes one. Only
  // a JSON true counts; 1 or "true" does not.
  const bool with_xlsx =
      format == "both" || filters.value("include_xlsx", json(false)) == true;

  auto scoped = resolve_scope(call, m, type, filters);
  if (auto *refused = std::get_if<Reply>(&scoped))
    return *refused;
  // A std::function must be copyable, so its copies share one constant scope instead of each
  // duplicating the machine list.
  const auto scope = std::make_shared<const ReportScope>(
      std::move(std::get<ReportScope>(scoped)));
  server::Services &s = call.services;
  // The build may run after this call has ended, so it captures the history, scope and flag but
  // not the call. The services are held by reference and must outlive the work.
  ReportJobs::Build build = [&s, history = functions::fleet_history(call),
                             scope, with_xlsx] {
    const ReportSources sources{*history, s.store, s.live, s.factory};
    const ReportDocument doc = build_report(*scope, sources);
    BuiltReport built;
    built.filename = report_filename(*scope, "pdf");
    built.pdf = write_pdf(doc, with_xlsx);
    if (with_xlsx)
      built.xlsx = write_xlsx(doc);
    return built;
  };

  // Direct mode never queues and job mode always does; automatic mode goes by size. With the limit
  // at 2000, 100 machines over 20 hours are built directly and over 21 hours are queued.
  const ReportMode mode = jobs.controls().mode;
  const double hours = machine_hours(*scope);
  if (mode == ReportMode::Job ||
      (mode == ReportMode::Automatic && hours > kJobAboveMachineHours)) {
    const std::string id =
        jobs.queue_job(m.factory_id, std::move(build), failure_sentence);
    // The wait is rounded up from one minute per 20000 machine-hours, with a minimum of one: 45000
    // gives 3, and a small report forced into a job gives 1.
    Reply r = functions::ok(
        {{"job_id", id},
         {"factory_id", m.factory_id},
         {"wait_minutes",
          std::max(1, static_cast<int>(std::ceil(hours / 20000)))}});
    r.status = status::accepted;
    return r;
  }
  Reply r;
  // m refers to a local variable of this function, so the factory id is copied for the worker to
  // use later.
  r.later = [&jobs, build = std::move(build),
             factory = m.factory_id](std::function<void(Reply)> done) {
    jobs.run([&jobs, build, factory, done = std::move(done)] {
      done(direct_answer(jobs, factory, build));
    });
  };
  return r;
}

// A long list of machines takes a while to resolve: not on an I/O thread.
Reply generate_report(Call &call, ReportJobs &jobs) {
  Reply r;
  // The call is held by the closure because the work starts after this function has returned.
  r.later = [&jobs, held = std::make_shared<functions::HeldCall>(call)](
                std::function<void(Reply)> done) {
    jobs.prepare([&jobs, held, done = std::move(done)] {
      Reply answer = functions::answer_of("generateReportPdf", [&] {
        return start_report(held->call(), jobs);
      });
      // A direct report answers with another deferred reply, so done is handed on to it. A refusal
      // or a queued job is complete already and goes out here.
      if (answer.later)
        answer.later(done);
      else
        done(std::move(answer));
    });
  };
  return r;
}

Reply job_status(Call &call, ReportJobs &jobs) {
  auto member = caller_of(call, false);
  if (auto *refused = std::get_if<Reply>(&member))
    return *refused;
  const auto &m = std::get<auth::Membership>(member);
  const std::string id = trimmed_text(call.input, "job_id");
  if (id.empty())
    return invalid_request("Give the report job (job_id).");
  const auto job = jobs.job(id);
  // Another factory's job gets the same answer as an id that does not exist.
  if (!job || job->factory_id != m.factory_id)
    return fail(status::not_found,
                "There is no report job " + id + " in your factory.",
                "NOT_FOUND");
  // The error appears only on a failed job, and the report id only on a finished one, when its
  // files are ready to fetch.
  json out = {{"job_id", id}, {"status", job->status}};
  if (job->status == "failed")
    out["error"] = job->error;
  if (job->status == "done") {
    out["report_id"] = job->report_id;
    out["has_xlsx"] = job->has_xlsx;
  }
  return functions::ok(out);
}

Reply history_file(Call &call, ReportJobs &jobs) {
  auto member = caller_of(call, false);
  if (auto *refused = std::get_if<Reply>(&member))
    return *refused;
  const auto &m = std::get<auth::Membership>(member);
  const std::string id = trimmed_text(call.input, "report_id");
  if (id.empty())
    return invalid_request("Give the report (report_id).");
  const std::string format = trimmed_text(call.input, "format");
  if (!format.empty() && format != "pdf" && format != "xlsx")
    return invalid_request("Ask for the \"pdf\" or its \"xlsx\" copy.");
  const bool xlsx = format == "xlsx";
  // The row can outlast the file, so finding it only settles who owns the report and whether it
  // had an Excel copy; jobs.file below decides whether the bytes are still there.
  const auto report = jobs.report(id);
  if (!report || report->factory_id != m.factory_id)
    return fail(status::not_found,
                "There is no report " + id + " in your factory.", "NOT_FOUND");
  if (xlsx && !report->has_xlsx)
    return fail(status::not_found, "This report has no Excel copy.", "NO_XLSX");
  auto bytes = jobs.file(*report, xlsx);
  if (!bytes)
    return fail(status::not_found,
                "This report is no longer kept. Generate it again.", "GONE");
  Reply r =
      functions::file_reply(xlsx ? kXlsxType : kPdfType, std::move(*bytes));
  // The stored name is the PDF's, so its last extension is swapped: "a.b.pdf" becomes "a.b.xlsx".
  // A name without a dot just gains the ending.
  std::string name = report->filename;
  if (xlsx)
    name = name.substr(0, name.rfind('.')) + ".xlsx";
  r.headers.emplace_back("X-Report-Filename", name);
  return r;
}

// Binds jobs by reference so that a handler taking two arguments fits the registry's one-argument
// form, and limits the function to POST.
functions::FunctionSpec post(Reply (*fn)(Call &, ReportJobs &),
                             ReportJobs &jobs) {
  return {{server::http::verb::post}, true, [fn, &jobs](Call &call) {
            return fn(call, jobs);
          }};
}

} // namespace

functions::Functions report_functions(ReportJobs &jobs) {
  return {{"generateReportPdf", post(generate_report, jobs)},
          {"getReportJobStatus", post(job_status, jobs)},
          {"getReportHistoryFile", post(history_file, jobs)}};
}

} // namespace lc::reports
