// The real local cloud's reports for the demo factory: every catalogue type as a direct
// PDF for yesterday's first shift, the mode endpoint holding and failing a job, then one
// report forced through a job and fetched with its Excel copy, as the reports page asks.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { passwordToken } from "../fleet/cloud.mjs";
import { repoRoot, startLocalCloud } from "../harness.mjs";

const TYPES = [
  "live",
  "rolls_production",
  "overall",
  "shift_comparison",
  "production_efficiency",
  "stop_time_analysis",
  "rpm_changes",
  "set_counter_changes",
  "machine_analysis",
  "worker_timings",
];
const XLSX_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

function dayKeyBefore(timeZone, days) {
  return new Intl.DateTimeFormat("en-CA", { timeZone }).format(Date.now() - days * 86_400_000);
}

describe("reports of the demo factory", () => {
  let cloud, token, factory, gateways, shifts, date;
  const post = (name, body) =>
    fetch(`${cloud.origin}/functions/${name}`, {
      method: "POST",
      headers: {
        "Content-Type": "application/json",
        Authorization: `Bearer ${token}`,
        Origin: "http://localhost:5173",
      },
      body: JSON.stringify({ factory_id: factory.id, gateway_uid: gateways[0], ...body }),
    });
  const filtersFor = (type) => {
    const [a, b] = shifts;
    const base = { report_by: "gateway", gateway_uids: gateways, format: "pdf" };
    if (type === "live") return { mode: "live", date, shift_index: 0, ...base };
    if (type === "shift_comparison")
      return {
        mode: "shift_vs_shift",
        ...base,
        ...{ date_a: date, shift_index_a: a.shift_index, date_b: date },
        ...{ shift_index_b: b.shift_index, shift_start_ms_a: a.start_ms, shift_end_ms_a: a.end_ms },
        ...{ shift_start_ms_b: b.start_ms, shift_end_ms_b: b.end_ms },
      };
    return {
      mode: "date_shift",
      date,
      shift_index: a.shift_index,
      ...base,
      shift_start_ms: a.start_ms,
      shift_end_ms: a.end_ms,
    };
  };
  const bytesOf = async (res) => Buffer.from(await res.arrayBuffer());
  const jobAnswer = async (jobId) => (await post("getReportJobStatus", { job_id: jobId })).json();
  const finishedJob = async (jobId) => {
    for (let i = 0; i < 200; i++) {
      const answer = await jobAnswer(jobId);
      if (answer.status === "done" || answer.status === "failed") return answer;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.fail(`the job ${jobId} did not finish`);
  };

  before(async () => {
    const demo = JSON.parse(
      await readFile(join(repoRoot, "localcloud", "demo", "factory.json"), "utf8"),
    );
    factory = demo.factory;
    gateways = demo.gateways.map((g) => g.id);
    cloud = await startLocalCloud({ simulate: true, readyTimeoutMs: 60000 });
    token = await passwordToken(cloud, cloud.account);
    date = dayKeyBefore(factory.timezone, 1);
    const res = await post("reportShiftOptions", { date });
    assert.equal(res.status, 200);
    shifts = (await res.json()).occurrences;
    assert.ok(shifts.length >= 2, "yesterday has two ended shifts");
  });
  after(async () => {
    await cloud?.stop();
  });

  test("every catalogue type comes back directly as a PDF", async () => {
    for (const type of TYPES) {
      const res = await post("generateReportPdf", { report_type: type, filters: filtersFor(type) });
      const body = await bytesOf(res);
      assert.equal(res.status, 200, `${type}: ${body.toString("utf8", 0, 300)}`);
      assert.equal(res.headers.get("content-type"), "application/pdf");
      assert.ok(body.length >= 1000, `${type}: ${body.length} bytes`);
      assert.equal(body.toString("latin1", 0, 5), "%PDF-");
      const name = res.headers.get("x-report-filename");
      assert.match(name, new RegExp(`^ZUVO-${type}-[A-Za-z0-9-]+\\.pdf$`));
      assert.match(res.headers.get("access-control-expose-headers") ?? "", /X-Report-Filename/i);
    }
  });

  test("the mode endpoint needs the admin key, holds jobs and fails the next one", async () => {
    const refused = await fetch(`${cloud.origin}/_local/reports/mode`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ mode: "direct" }),
    });
    assert.equal(refused.status, 403);
    const held = await cloud.admin("/_local/reports/mode", { mode: "job", hold: true });
    assert.deepEqual(held, { ok: true, mode: "job", hold: true, fail_next: "" });
    try {
      const res = await post("generateReportPdf", {
        report_type: "overall",
        filters: filtersFor("overall"),
      });
      assert.equal(res.status, 202);
      const { job_id } = await res.json();
      // A direct report is built on the same workers, which pass the held job to reach it.
      await cloud.admin("/_local/reports/mode", { mode: "direct" });
      const direct = await post("generateReportPdf", {
        report_type: "overall",
        filters: filtersFor("overall"),
      });
      assert.equal(direct.status, 200);
      await bytesOf(direct);
      assert.equal((await jobAnswer(job_id)).status, "queued");
      await cloud.admin("/_local/reports/mode", {
        hold: false,
        fail_next: "Stopped for the check.",
      });
      const answer = await finishedJob(job_id);
      assert.equal(answer.status, "failed");
      assert.equal(answer.error, "Stopped for the check.");
    } finally {
      await cloud.admin("/_local/reports/mode", { mode: "auto", hold: false, fail_next: "" });
    }
  });

  test("a forced job is polled to done and its PDF and Excel copy are fetched", async () => {
    await cloud.admin("/_local/reports/mode", { mode: "job", hold: false });
    try {
      const res = await post("generateReportPdf", {
        report_type: "overall",
        filters: { ...filtersFor("overall"), format: "both", include_xlsx: true },
      });
      assert.equal(res.status, 202);
      const queued = await res.json();
      assert.ok(queued.job_id && queued.wait_minutes >= 1);
      const status = await finishedJob(queued.job_id);
      assert.equal(status.status, "done", JSON.stringify(status));
      assert.equal(status.has_xlsx, true);

      const pdf = await post("getReportHistoryFile", { report_id: status.report_id });
      assert.equal(pdf.status, 200);
      assert.equal((await bytesOf(pdf)).toString("latin1", 0, 5), "%PDF-");
      const xlsx = await post("getReportHistoryFile", {
        report_id: status.report_id,
        format: "xlsx",
      });
      assert.equal(xlsx.status, 200);
      assert.equal(xlsx.headers.get("content-type"), XLSX_TYPE);
      assert.match(xlsx.headers.get("x-report-filename"), /^ZUVO-overall-.*\.xlsx$/);
      assert.deepEqual([...(await bytesOf(xlsx)).subarray(0, 4)], [80, 75, 3, 4]);
    } finally {
      await cloud.admin("/_local/reports/mode", { mode: "auto" });
    }
  });
});
