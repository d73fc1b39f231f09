import { describe, expect, it, vi } from "vitest";
import { NOW } from "../../fleet/fixtures";
import type { SaveOutcome } from "../../runtime/saveFile";
import { exportDiagnostics, saveOutcomeToast } from "./exportActions";

describe("save outcomes", () => {
  it.each<[SaveOutcome, string]>([
    ["cancelled", "Export cancelled — nothing was saved."],
    ["downloaded", "Your browser is downloading the chart picture."],
    ["saved", "The chart picture is saved where you chose."],
  ])("%s", (outcome, body) => {
    expect(saveOutcomeToast("Speed chart", "chart picture", outcome)).toEqual({
      kind: "info",
      title: "Speed chart",
      body,
    });
  });
});

describe("exportDiagnostics", () => {
  const input = {
    appVersion: "1.0.6",
    gatewayIds: ["G1"],
    gatewaysOnline: 1,
    machines: [],
    online: true,
    nowMs: NOW,
  };

  it("saves the report under today's UTC date and says where it went", async () => {
    const saveTextFile = vi.fn(async (): Promise<SaveOutcome> => "saved");
    const pushToast = vi.fn();
    await exportDiagnostics({ read: () => input, saveTextFile, pushToast, reportFailure: vi.fn() });
    expect(saveTextFile).toHaveBeenCalledWith(
      "ZUVO-diagnostics-2026-02-05.txt",
      expect.stringContaining("DIAGNOSTIC REPORT"),
    );
    expect(pushToast).toHaveBeenCalledWith(
      saveOutcomeToast("Support report", "support report", "saved"),
    );
  });

  it("a failing write is the failure dialog, with no toast", async () => {
    const pushToast = vi.fn();
    const reportFailure = vi.fn();
    await exportDiagnostics({
      read: () => input,
      saveTextFile: () => Promise.reject(new Error("disk full")),
      pushToast,
      reportFailure,
    });
    expect(reportFailure).toHaveBeenCalledWith(
      "Could not save the diagnostic report",
      expect.any(Error),
    );
    expect(pushToast).not.toHaveBeenCalled();
  });
});
