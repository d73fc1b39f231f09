// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { liveMachine, NOW } from "../fleet/fixtures";
import { buildDiagnosticReport, diagnosticReportFileName } from "./diagnosticReport";
import { clearErrorLog, logError } from "../runtime/errorLog";

beforeEach(() => clearErrorLog());

const base = {
  appVersion: "1.0.6",
  gatewayIds: [],
  gatewaysOnline: 0,
  machines: [],
  online: false,
  nowMs: NOW,
  userAgent: "TestAgent/1",
};

describe("buildDiagnosticReport", () => {
  it("writes an empty session with dashes and no errors", () => {
    const report = buildDiagnosticReport(base);
    expect(report.split("\n")).toEqual([
      "ZUVO CONTROL SYSTEM — DIAGNOSTIC REPORT",
      "Written 2026-02-05T09:00:00.000Z",
      "",
      "APP",
      "Version                 1.0.6",
      "Platform                TestAgent/1",
      "Internet                not connected",
      "",
      "ACCOUNT",
      "Signed in as            —",
      "Role                    —",
      "Factory                 — (no factory id)",
      "",
      "GATEWAYS",
      "Linked                  0",
      "Reachable now           0",
      "",
      "MACHINES",
      "Total                   0",
      "",
      "SHIFTS",
      "Factory timezone        Asia/Kolkata",
      "Configured shifts       0",
      "",
      "RECENT ERRORS",
      "  none recorded this session",
      "",
    ]);
  });

  it("counts machines by status in the order met and lists shifts, breaks and errors", () => {
    logError("Signing in", new Error("GET /live/g.json?auth=eyJa.eyJb.c failed"), NOW - 1_000);
    const report = buildDiagnosticReport({
      ...base,
      online: true,
      email: "owner@example.test",
      role: "owner",
      factoryId: "demo-factory",
      factoryName: "Northfield Knitting Mills",
      gatewayIds: ["GW1", "GW2"],
      gatewaysOnline: 1,
      machines: [
        liveMachine({ rpm: 90 }),
        liveMachine({ online: false }),
        liveMachine({ rpm: 10 }),
      ],
      shiftConfig: {
        shifts: [{ label: "A Shift", start: "06:00", end: "14:00" }],
        noShiftPeriods: [{ start_time: "22:00", end_time: "06:00" }],
      },
    });
    expect(report).toContain("Factory                 Northfield Knitting Mills (demo-factory)\n");
    expect(report).toContain(
      "GATEWAYS\nLinked                  2\nReachable now           1\n  - GW1\n  - GW2\n",
    );
    expect(report).toContain(
      "Total                   3\n  running               2\n  offline               1\n",
    );
    expect(report).toContain(
      "Configured shifts       1\n  - A Shift: 06:00 → 14:00\nNo-shift periods\n  - 22:00 → 06:00\n",
    );
    expect(report).toContain(
      "RECENT ERRORS\n  2026-02-05T08:59:59.000Z  Signing in: Error: GET /live/g.json?auth=[redacted] failed\n",
    );
    expect(report).not.toContain("eyJ");
  });

  it("names the file by the UTC date", () => {
    expect(diagnosticReportFileName(Date.UTC(2026, 1, 5, 23, 30))).toBe(
      "ZUVO-diagnostics-2026-02-05.txt",
    );
  });
});
