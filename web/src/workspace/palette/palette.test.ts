import { describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { LiveMachine } from "../../fleet/liveMachine";
import { statusesByKey } from "../../fleet/status";
import { aboutDialog, keyboardShortcutList } from "./aboutDialog";
import { paletteResults, type PaletteHelp, type PaletteSources } from "./paletteResults";

const machine = (n: number, o: Partial<LiveMachine> = {}) =>
  liveMachine({ nodeId: `N${n}`, machineName: `Knit ${n}`, rpm: 20, state: 1, ...o });
const floor = Array.from({ length: 10 }, (_, i) => machine(i + 1));

function sources(query: string, ordered: readonly LiveMachine[] = floor, help?: PaletteHelp) {
  const calls: string[] = [];
  const record = (what: string) => () => calls.push(what);
  const given: PaletteSources = {
    query,
    ordered,
    statusByKey: statusesByKey(ordered, NOW),
    nowMs: NOW,
    help,
    dismiss: record("dismiss"),
    openMachine: (key) => calls.push(`machine ${key}`),
    openScreen: (screen) => calls.push(`screen ${screen}`),
    exportFleetSnapshot: record("export"),
    openTvMode: record("tv"),
  };
  return { results: paletteResults(given), calls };
}

const titles = (query: string, ordered?: readonly LiveMachine[], help?: PaletteHelp) =>
  sources(query, ordered, help).results.map((row) => `${row.kind} ${row.title}`);

describe("palette results", () => {
  it.each<[string, string, readonly LiveMachine[], string[]]>([
    [
      "an empty query: seven machines in card order, then Live and Machines, cut at nine",
      "  ",
      floor,
      [
        ...floor.slice(0, 7).map((m) => `MACHINE ${m.machineName} · Running`),
        "SCREEN Live",
        "SCREEN Machines",
      ],
    ],
    ["orders finds the Orders screen only", "Orders", floor, ["SCREEN Orders"]],
    ["csv finds the export only", "csv", floor, ["EXPORT Export fleet snapshot (CSV)"]],
    ["a phrase is matched whole", "csv export", floor, []],
    ["no machines, no export", "csv", [], []],
    [
      "a machine by its display id, and a name containing the query",
      "slv-n2",
      [machine(1), machine(2), machine(3, { machineName: "zuvo-slv-n2 spare" })],
      ["MACHINE Knit 2 · Running", "MACHINE zuvo-slv-n2 spare · Running"],
    ],
    [
      "a machine by its gateway name, else its gateway id",
      "gw7",
      [machine(1), machine(2, { gatewayUid: "GW7", gatewayName: "" })],
      ["MACHINE Knit 2 · Running"],
    ],
    ["tv", "tv", floor, ["SCREEN TV Mode"]],
    ["no match", "zzz", floor, []],
  ])("%s", (_, query, ordered, expected) => {
    expect(titles(query, ordered)).toEqual(expected);
  });

  it("a machine row carries its status colour, ids and gateway, and opens it after dismissing", () => {
    const offline = machine(4, { lastUpdate: NOW - 10 * 60_000 });
    const { results, calls } = sources("knit 4", [offline]);
    expect(results).toHaveLength(1);
    expect(results[0]).toMatchObject({
      icon: "precision_manufacturing",
      color: "var(--dis)",
      title: "Knit 4 · Disconnected",
      sub: "ZUVO-SLV-N4 · Hall A",
      kind: "MACHINE",
    });
    results[0].go();
    expect(calls).toEqual(["dismiss", "machine GW1_N4"]);
  });

  it("screen rows switch screens after dismissing; the TV row opens TV mode", () => {
    const { results, calls } = sources("", []);
    for (const row of results) row.go();
    const screens = ["live", "fleet", "machine", "orders", "workers", "alerts", "reports"];
    expect(calls).toEqual(
      [...screens, "performance", "maintenance"].flatMap((s) => ["dismiss", `screen ${s}`]),
    );
    const tv = sources("wall", []);
    tv.results[0].go();
    expect(tv.calls).toEqual(["dismiss", "tv"]);
  });

  it("help rows only when the walkthrough offers them", () => {
    const replayWalkthrough = vi.fn();
    expect(titles("help", floor)).toEqual([]);
    expect(titles("help", floor, { replayWalkthrough })).toEqual(["HELP Replay the walkthrough"]);
    expect(titles("guide", floor, { replayWalkthrough, tourThisScreen: vi.fn() })).toEqual([
      "HELP Tour this screen",
      "HELP Replay the walkthrough",
    ]);
  });
});

describe("About", () => {
  it.each([
    [
      false,
      [
        "Ctrl+K — search machines and screens",
        "Ctrl+L — lock the screen now",
        "Ctrl+1 … Ctrl+9 — switch screens, in the sidebar's order",
        "Ctrl+= and Ctrl+\u2212 — display size · Ctrl+0 resets to 100%",
        "F9 — TV mode: the full-screen floor display",
        "F11 — full screen, for a wall display",
        "Esc — close whatever is on top",
      ],
    ],
    [
      true,
      [
        "Cmd+K — search machines and screens",
        "Cmd+L — lock the screen now",
        "Cmd+1 … Cmd+9 — switch screens, in the sidebar's order",
        "Cmd+= and Cmd+\u2212 — display size · Cmd+0 resets to 100%",
        "Shift+Cmd+F — the full-screen floor display",
        "Ctrl+Cmd+F — full screen, for a wall display",
        "Esc — close whatever is on top",
      ],
    ],
  ])("the shortcut lines (mac look %s), a true minus sign in line 4", (mac, lines) => {
    expect(keyboardShortcutList(mac)).toEqual(lines);
    expect(keyboardShortcutList(mac)[3]).not.toContain("-");
  });

  it.each<[string | null, string | null, string]>([
    [
      "F1",
      "Asia/Kolkata",
      "Build 0123abcd · Factory F1 · timezone Asia/Kolkata. Keyboard shortcuts:",
    ],
    [null, "", "Build 0123abcd · Factory — · timezone —. Keyboard shortcuts:"],
  ])("the dialog for factory %s", (factory, zone, message) => {
    const revision = "0123abcd".padEnd(40, "9");
    expect(aboutDialog(factory, zone, false, revision)).toEqual({
      kind: "confirm",
      title: "Zuvo Vizedov Arozov 1.0.6",
      message,
      consequences: keyboardShortcutList(false),
      pointsTone: "keys",
      confirmLabel: "Close",
      sole: true,
    });
  });
});
