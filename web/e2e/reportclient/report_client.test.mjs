// The front end's report client in Debian's Chromium against the local cloud's report
// functions: a shift's PDF with its Excel copy, a job the cloud is made to run in the
// background, and a report stopped while queued and then resumed.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, localCloudContext, repoRoot, startLocalCloud } from "../harness.mjs";
import { serveProbePage } from "../protocol/probe_page.mjs";

const pageRoot = new URL("./page/", import.meta.url).pathname;
const demo = JSON.parse(
  await readFile(join(repoRoot, "localcloud", "demo", "factory.json"), "utf8"),
);
const factoryId = demo.factory.id;
const gateway = demo.gateways[0].id;
const zone = demo.factory.timezone;

const dayKey = (ms) => new Intl.DateTimeFormat("en-CA", { timeZone: zone }).format(new Date(ms));

describe("the report client against the local cloud", () => {
  let cloud, probe, browser, page, filters;
  const call = (name, ...args) =>
    page.evaluate(({ name, args }) => window.zuvoReportProbe[name](...args), { name, args });
  const expectPdf = (outcome) => {
    assert.ok("document" in outcome, JSON.stringify(outcome));
    assert.equal(outcome.document.format, "pdf");
    assert.equal(outcome.document.head, "%PDF-");
    assert.ok(outcome.document.size >= 1_000);
    return outcome.document;
  };

  before(async () => {
    [cloud, probe, browser] = await Promise.all([
      startLocalCloud({ simulate: true }),
      serveProbePage(pageRoot),
      launchBrowser(),
    ]);
    page = await (await localCloudContext(browser, cloud.origin)).newPage();
    page.on("pageerror", (e) => process.stderr.write(`[page] ${e.message}\n`));
    await page.goto(probe.origin + "/index.html");
    await page.waitForFunction(() => document.title === "probe ready");
    assert.equal(await call("signIn", cloud.account.email, cloud.account.password), "ok");
    // The latest shift that has ended, today's or else yesterday's.
    let date, shift;
    for (const ms of [Date.now(), Date.now() - 86_400_000]) {
      date = dayKey(ms);
      shift = (await call("shiftOptions", gateway, factoryId, date)).shifts.at(-1);
      if (shift) break;
    }
    assert.ok(shift, "the simulated factory has a finished shift");
    filters = {
      mode: "date_shift",
      date,
      shift_index: shift.index,
      report_by: "gateway",
      gateway_uids: [gateway],
      format: "both",
      include_xlsx: true,
      timezone: zone,
      shift_start_ms: shift.startMs,
      shift_end_ms: shift.endMs,
    };
  });

  after(async () => {
    await browser?.close();
    await probe?.close();
    await cloud?.stop();
  });

  test("one shift's report is a PDF with the id of its Excel copy", async () => {
    await cloud.admin("/_local/reports/mode", { mode: "direct" });
    const outcome = await call("generate", gateway, "overall", factoryId, filters);
    const document = expectPdf(outcome);
    assert.deepEqual([...new Set(outcome.stages)], ["downloading"]);
    assert.match(document.filename, /\.pdf$/);
    assert.equal(typeof document.xlsxId, "string");
    const copy = await call("excelCopy", gateway, factoryId, document.xlsxId);
    assert.ok("document" in copy, JSON.stringify(copy));
    assert.equal(copy.document.format, "xlsx");
    assert.equal(copy.document.head.slice(0, 4), "PK\x03\x04");
  });

  test("with jobs forced, the job is polled until done and its PDF downloaded", async () => {
    await cloud.admin("/_local/reports/mode", { mode: "job" });
    const outcome = await call("generate", gateway, "overall", factoryId, filters);
    const document = expectPdf(outcome);
    assert.equal(outcome.stages[0], "background:queued");
    assert.equal(typeof document.xlsxId, "string");
  });

  test("a report stopped while its job is queued is downloaded on resume", async () => {
    await cloud.admin("/_local/reports/mode", { mode: "job", hold: true });
    const { outcome, job } = await call("generateAndStop", gateway, "overall", factoryId, filters);
    assert.equal(outcome.code, "CANCELLED");
    assert.equal(job.gatewayUid, gateway);
    assert.ok(job.jobId);
    await cloud.admin("/_local/reports/mode", { mode: "job", hold: false });
    const resumed = await call("resume");
    expectPdf(resumed);
    assert.ok(resumed.stages.includes("downloading"));
  });
});
