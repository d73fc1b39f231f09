import { describe, expect, it } from "vitest";
import { MINUTE_MS } from "../runtime/time";
import {
  isUpdateStalled,
  machineUpdateRole,
  parseUpdateNotice,
  parseWifiUpdates,
} from "./firmwareNotices";

const NOW = Date.UTC(2026, 1, 5, 9, 0);
const notice = (entries: Record<string, unknown>, extra: Record<string, unknown> = {}) => ({
  update_notice: { v: 1, batch_id: " b7 ", updated_ms: NOW - 5 * MINUTE_MS, entries, ...extra },
});
const panel = (phase: string, uids = ["n1 "], part = "panel") => ({
  part,
  phase,
  uids,
  started_ms: NOW - 4 * MINUTE_MS,
});

describe("update notices", () => {
  it.each([
    ["a running panel entry", notice({ a: panel("updating") }), NOW, false],
    ["all still waiting", notice({ a: panel("waiting") }), NOW, undefined],
    ["version 2", notice({ a: panel("updating") }, { v: 2 }), NOW, undefined],
    [
      "running, 45 minutes after the last sign",
      notice({ a: panel("updating") }, { sign_ms: NOW - 5 * MINUTE_MS }),
      NOW + 40 * MINUTE_MS + 1,
      undefined,
    ],
    ["finished, within 2 minutes", notice({ a: panel("done") }), NOW - 3 * MINUTE_MS, true],
    ["finished, later", notice({ a: panel("done") }), NOW - 3 * MINUTE_MS + 1, undefined],
  ])("%s", (_label, record, now, finished) => {
    expect(parseUpdateNotice("GW", record, now)?.finished).toBe(finished);
  });

  it("machine roles", () => {
    const running = parseUpdateNotice(
      "GW",
      notice({
        a: panel("updating"),
        b: panel("checking", ["N2"], "chip"),
        g: panel("updating", [], "gateway"),
      }),
      NOW,
    )!;
    expect(running.entries[0].uids).toEqual(["N1"]);
    expect(machineUpdateRole(running, "n1", false, [], false)).toBe("panel");
    expect(machineUpdateRole(running, "N2", false, [], false)).toBe("chip");
    expect(machineUpdateRole(running, "N3", true, [], false)).toBe("gateway");
    expect(machineUpdateRole(running, "N3", false, [], false)).toBeUndefined();
    expect(machineUpdateRole(running, "N1", true, [], true)).toBeUndefined();
    expect(machineUpdateRole(undefined, "N3", true, [{ uid: "N3", sinceMs: NOW }], false)).toBe(
      "wifi",
    );
  });

  it("stalls ten minutes after the sign of a silent gateway, thirty while downloading", () => {
    const n = parseUpdateNotice(
      "GW",
      notice({ a: panel("updating") }, { sign_ms: NOW - 11 * MINUTE_MS }),
      NOW,
    )!;
    expect(isUpdateStalled(n, NOW - 2 * MINUTE_MS, NOW)).toBe(true);
    expect(isUpdateStalled(n, NOW - MINUTE_MS, NOW)).toBe(false);
    expect(isUpdateStalled({ ...n, signStatus: "downloading" }, NOW - 2 * MINUTE_MS, NOW)).toBe(
      false,
    );
  });

  it("WiFi updates drop 12 minutes after their sign or 40 after their start", () => {
    const record = {
      update_wifi: {
        " n1 ": { sign_ms: NOW - MINUTE_MS, since_ms: NOW - 10 * MINUTE_MS },
        N2: { sign_ms: NOW - 13 * MINUTE_MS },
        N3: { sign_ms: NOW - MINUTE_MS, since_ms: NOW - 41 * MINUTE_MS },
        N4: { sign_ms: NOW - MINUTE_MS },
      },
    };
    expect(parseWifiUpdates(record, NOW)).toEqual([
      { uid: "N1", sinceMs: NOW - 10 * MINUTE_MS },
      { uid: "N4", sinceMs: NOW - MINUTE_MS },
    ]);
  });
});
