/*
 * Joins the report jobs to the server: one ReportJobs object serves the mounted report functions
 * and a local admin endpoint, so a control changed at the endpoint acts on the jobs those
 * functions use. A POST passes through the key check, then a field-by-field check on a copy of the
 * controls, and the copy is stored once nothing was refused. GET and POST both answer with the
 * resulting controls.
 */
#include "reports/module.hpp"

#include "common/json_input.hpp"
#include "reports/report_functions.hpp"
#include "reports/report_jobs.hpp"

namespace lc::reports {
namespace {
using nlohmann::json;
using server::http::status;

json controls_json(const JobControls &c) {
  return {{"ok", true},
          {"mode", std::string(report_mode_name(c.mode))},
          {"hold", c.hold},
          {"fail_next", c.fail_next}};
}

server::Response refuse(status code, const std::string &sentence) {
  return server::json_response(code, {{"ok", false}, {"error", sentence}});
}

class ReportsModule : public server::ModuleInstance {
public:
  // A report_mode option that does not parse falls back to Automatic instead of stopping the
  // start. The route below captures this, so the module must outlive the router's use of it.
  explicit ReportsModule(server::Services &s)
      : services_(s), jobs_(s.store, s.data.root() / "reports", s.clock,
                            parse_report_mode(s.options.report_mode)
                                .value_or(ReportMode::Automatic)) {
    functions::mount_deferred_functions(s, report_functions(jobs_));
    s.router.add(server::Match::exact(
                     "/_local/reports/mode",
                     {server::http::verb::get, server::http::verb::post}),
                 [this](const server::Incoming &in) { return mode(in); });
  }

private:
  // {mode?, hold?, fail_next?}: the fields given change; the answer is the
  // controls now.
  server::Response mode(const server::Incoming &in) {
    if (!server::is_local_admin(services_, in))
      return refuse(status::forbidden,
                    "This endpoint needs the local admin key.");
    // A working copy: with {"mode": "job", "hold": 1} the mode is already set here when hold is
    // refused, and the early return leaves the stored controls unchanged.
    JobControls c = jobs_.controls();
    if (in.method() == server::http::verb::post) {
      const json body = lc::parse_json(in.body());
      if (!body.is_object())
        return refuse(status::bad_request,
                      "Give {\"mode\", \"hold\", \"fail_next\"} as a JSON "
                      "object.");
      if (body.contains("mode")) {
        // A mode that is not a string takes the same refusal as an unknown name.
        const auto m = body["mode"].is_string()
                           ? parse_report_mode(body["mode"].get<std::string>())
                           : std::nullopt;
        if (!m)
          return refuse(status::bad_request,
                        "The mode is \"auto\", \"direct\" or \"job\".");
        c.mode = *m;
      }
      if (body.contains("hold")) {
        if (!body["hold"].is_boolean())
          return refuse(status::bad_request, "Hold is true or false.");
        c.hold = body["hold"].get<bool>();
      }
      if (body.contains("fail_next")) {
        if (!body["fail_next"].is_string())
          return refuse(status::bad_request,
                        "Give the sentence the next job fails with.");
        c.fail_next = body["fail_next"].get<std::string>();
      }
      jobs_.set_controls(c);
    }
    return server::json_response(status::ok, controls_json(c));
  }

  server::Services &services_;
  ReportJobs jobs_;
};

} // namespace

std::unique_ptr<server::ModuleInstance> start_module(server::Services &s) {
  return std::make_unique<ReportsModule>(s);
}

} // namespace lc::reports
