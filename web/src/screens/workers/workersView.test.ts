// @vitest-environment node
import { MINUTE_MS } from "../../runtime/time";
import { NO_LEG_CLOCKS } from "./useWorkerSessionClocks";
import { EMPTY_WORKER_DAY } from "./workerDayLegs";
import { describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { LiveMachine } from "../../fleet/liveMachine";
import { indexMachineRefs } from "../../fleet/machineIdentity";
import type { RosterWorker } from "../../fleet/roster";
import { emptyRunClock, type RunClock } from "../../production/runClock";
import type { ShiftInstance } from "../../production/shiftCalendar";
import { figuresFor, signIn } from "../../testing/workerSessions";
import type { OperatorSessions } from "../../workspace/viewModel/useOperatorSessions";
import type { FiguresAnswer } from "../../workers/useWorkerShiftMetrics";
import type { WorkerFacts } from "../../workers/workerFacts";
import type { WorkerSession, WorkerSessionMetrics } from "../../workers/workerSession";
import type { WorkerHistoryRow } from "../../history/workspace/historyRows";
import { sessionFigureTiles } from "./sessionFigureTiles";
import { sortWorkers } from "./workerSort";
import {
  buildWorkersView,
  NO_MATCH_TEXT,
  NO_WORKERS_TEXT,
  SIGN_IN_ERROR_NOTICE,
  type WorkersViewInputs,
} from "./workersView";

const START = NOW - 180 * MINUTE_MS;
const SHIFT: ShiftInstance = {
  index: 0,
  name: "A",
  label: "Morning (06:00–14:00)",
  start: "06:00",
  end: "14:00",
  color: "",
  startMs: START,
  endMs: START + 480 * MINUTE_MS,
  window: "06:00–14:00",
  wrapsMidnight: false,
};

const clock = (runMin: number, pwrMin: number, over: Partial<RunClock> = {}): RunClock => ({
  ...emptyRunClock(),
  anchorMs: NOW,
  sampleEndTs: NOW,
  runMs: runMin * MINUTE_MS,
  pwrMs: pwrMin * MINUTE_MS,
  stopMs: (pwrMin - runMin) * MINUTE_MS,
  idleStopMs: (pwrMin - runMin) * MINUTE_MS,
  ...over,
});

const worker = (worker_id: number, name: string): RosterWorker => ({
  worker_id,
  name,
  status: "active",
});
const ROSTER = [worker(12, "Asha Rao"), worker(14, "Bilal"), worker(999, "Demo Worker")];

const onMachine = (workerId: number, node: string): WorkerSession =>
  signIn({ id: `s${workerId}`, worker_id: workerId, slave_uid: node, start_time: START });

/** Asha on N1 at 75%, Bilal on N2 at 50%, the demo worker on N3 at 100%. */
function floor(machines: LiveMachine[] = [], over: Partial<WorkersViewInputs> = {}) {
  const fleet = [
    liveMachine({ nodeId: "N1", operatorId: 12, rpm: 30, state: 1 }),
    liveMachine({ nodeId: "N2", operatorId: 14, rpm: 30, state: 1 }),
    liveMachine({ nodeId: "N3", operatorId: 999, rpm: 30, state: 1 }),
    ...machines,
  ];
  const sessions = [onMachine(12, "N1"), onMachine(14, "N2"), onMachine(999, "N3")];
  const feed: OperatorSessions = {
    loading: false,
    sessions,
    activeByNode: new Map(),
    error: null,
    figures: new Map(),
  };
  const inputs: WorkersViewInputs = {
    roster: ROSTER,
    feed,
    machines: fleet,
    workerFleet: indexMachineRefs(fleet),
    shiftClocks: {
      loading: false,
      byKey: new Map([
        ["GW1_N1", clock(90, 120)],
        ["GW1_N2", clock(60, 120)],
        ["GW1_N3", clock(120, 120)],
      ]),
      rollsByKey: new Map(),
      rpmByKey: new Map(),
      rollsWindowStartMs: null,
      shiftRowsByKey: new Map(),
      shiftRowsWindowStartMs: null,
      error: null,
    },
    shift: SHIFT,
    nowMs: NOW,
    attendance: new Map(),
    query: "",
    sort: "needs-a-look",
    setQuery: vi.fn(),
    setSort: vi.fn(),
    modal: null,
    zone: "UTC",
    historySessionId: null,
    day: EMPTY_WORKER_DAY,
    dayClocks: NO_LEG_CLOCKS,
    setHistorySessionId: vi.fn(),
    setModal: vi.fn(),
    editWorker: vi.fn(),
    ...over,
  };
  return inputs;
}

const withFeed = (inputs: WorkersViewInputs, over: Partial<OperatorSessions>) => ({
  ...inputs,
  feed: { ...(inputs.feed as OperatorSessions), ...over },
});

describe("buildWorkersView", () => {
  it("lists the demo worker last, without Edit, and never names it ahead", () => {
    const view = buildWorkersView(floor());
    // Needs a look: Bilal's machine lost more time than Asha's.
    expect(view.list.map((c) => c.name)).toEqual(["Bilal", "Asha Rao", "Demo Worker"]);
    const demo = view.list[2];
    expect([demo.badge, demo.editAvailable]).toEqual(["w0999 · DEMO", false]);
    expect(view.list[1]).toMatchObject({
      initials: "AR",
      badge: "w0012",
      state: "ON SHIFT",
      state_ink: "var(--run)",
      state_bg: "rgba(16,185,129,.14)",
      chips: ["N1"],
      eff: "75%",
      w: 75,
      grade: "Medium run time",
      startLine: "1 machine",
      editAvailable: true,
      historyAvailable: true,
    });
    expect(view.list[1].effTip).toBe(
      "Run time 1h 30m out of 2h 00m powered on, added up across 1 machine.",
    );
    expect(view.insights[0]).toMatchObject({
      icon: "trending_up",
      title: "Asha Rao is ahead at 75%",
      body: "Across 1 machine, against 75% for the floor as a whole.",
    });
    expect(view).toMatchObject({
      total: 3,
      onShift: "3",
      idle: "0",
      avgEffLabel: "75%",
      shiftLabel: "MORNING · SO FAR",
      historyNotice: "",
      emptyText: "",
    });
  });

  it("with the sign-ins in error reads every card UNKNOWN and hides on and off shift", () => {
    const view = buildWorkersView(withFeed(floor(), { error: "The cloud said no." }));
    expect(view.historyNotice).toBe(SIGN_IN_ERROR_NOTICE + "The cloud said no.");
    expect([view.onShift, view.idle]).toEqual(["—", "—"]);
    for (const card of view.list) {
      expect(card).toMatchObject({
        state: "UNKNOWN",
        historyAvailable: false,
        showFigures: false,
        startLine: "Sign-in records unavailable",
      });
    }
  });

  it("while the sign-ins load shows one reading insight and loading tiles", () => {
    const view = buildWorkersView(withFeed(floor(), { loading: true }));
    expect(view.insights).toEqual([
      expect.objectContaining({ title: "Reading worker sign-ins", loading: true }),
    ]);
    const card = view.list[0];
    expect([card.state, card.startLine, card.w, card.showFigures]).toEqual([
      "Loading",
      "Reading sign-ins",
      0,
      true,
    ]);
    expect(card.stats.map((t) => [t.value, t.tip, t.loading])).toEqual(
      Array(3).fill(["Loading", "Reading the worker's sign-in records.", true]),
    );
  });

  it("keeps the saved figures of a sign-in whose machine went offline", () => {
    const inputs = floor();
    const session = inputs.feed!.sessions[0];
    const saved = figuresFor(session) as unknown as WorkerSessionMetrics;
    const offline = inputs.machines.map((m) =>
      m.nodeId === "N1"
        ? { ...m, online: false, lastUpdate: NOW - 3_600_000, liveOperatorIdKnown: false }
        : m,
    );
    const view = buildWorkersView(
      withFeed(
        { ...inputs, machines: offline },
        {
          figures: new Map([[session.id, { metrics: saved, loading: false, error: null }]]),
        },
      ),
    );
    const card = view.list.find((c) => c.workerId === 12)!;
    expect(card.showFigures).toBe(true);
    expect(card.stats.map((t) => t.value)).toEqual(["1 min 30 sec", "None cut", "0 min"]);
    expect(card.statsUpdated).toMatch(/^Saved /);
  });

  it("orders the insights and names the machines running unmanned", () => {
    const unmannedNames = ["U1", "U2", "U3", "U4", "U5"];
    const unmanned = unmannedNames.map((nodeId) =>
      liveMachine({ nodeId, operatorId: 0, rpm: 30, state: 1 }),
    );
    // Bilal's machine is shown but has no clock: no figure, so it could not be reached.
    const inputs = floor(unmanned);
    const byKey = new Map(inputs.shiftClocks.byKey);
    byKey.delete("GW1_N2");
    const view = buildWorkersView({ ...inputs, shiftClocks: { ...inputs.shiftClocks, byKey } });
    expect(view.insights.map((i) => [i.icon, i.title])).toEqual([
      ["warning", "5 machines have nobody signed in"],
      ["cloud_off", "1 worker's machines could not be reached"],
    ]);
    expect(view.insights[0].body).toBe(
      "U1, U2, U3, U4 and others — knitting, but the shift will not be credited to any worker.",
    );
    expect([view.unmanned, view.unmannedInk]).toEqual([5, "var(--off)"]);
    expect(view.unmannedTip).toBe(
      "U1, U2, U3, U4, U5 — knitting with nobody signed in on the panel.",
    );
  });

  it.each([
    ["clocks loading", { clocksLoading: true }, "Reading this shift"],
    ["outside a shift", { shift: undefined }, "Outside shift hours"],
    ["a shift nobody works", { nobody: true }, "Nobody is signed in"],
    ["a quiet shift", {}, "Nothing needs your attention here"],
  ] as const)("falls back to one insight for %s", (_name, c, title) => {
    let inputs = floor();
    inputs = { ...inputs, roster: ROSTER.slice(0, 1) };
    if ("clocksLoading" in c)
      inputs = { ...inputs, shiftClocks: { ...inputs.shiftClocks, loading: true } };
    if ("shift" in c) inputs = { ...inputs, shift: undefined };
    if ("nobody" in c) inputs = withFeed({ ...inputs, machines: [] }, { sessions: [] });
    const view = buildWorkersView(inputs);
    expect(view.insights.map((i) => i.title)).toEqual([title]);
  });

  it("searches by name or code and says why the list is empty", () => {
    const inputs = floor();
    expect(buildWorkersView({ ...inputs, query: " W0014 " }).list.map((c) => c.name)).toEqual([
      "Bilal",
    ]);
    const none = buildWorkersView({ ...inputs, query: "zz" });
    expect([none.list.length, none.total, none.emptyText]).toEqual([0, 3, NO_MATCH_TEXT]);
    expect(buildWorkersView({ ...inputs, roster: [] }).emptyText).toBe(NO_WORKERS_TEXT);
  });

  it("cycles the sort and opens the forms, the history and the edit", () => {
    const inputs = floor();
    const view = buildWorkersView({ ...inputs, sort: "a-to-z" });
    expect(view.sortAria).toBe(
      "Sort: Name A–Z. Plain alphabetical order. Click to switch to Needs a look.",
    );
    view.cycleSort();
    expect(inputs.setSort).toHaveBeenCalledWith("needs-a-look");
    view.openBulk();
    expect(inputs.setModal).toHaveBeenLastCalledWith({ kind: "bulkWorker" });
    view.list[1].history();
    expect(inputs.setHistorySessionId).toHaveBeenCalledWith(null);
    expect(inputs.setModal).toHaveBeenLastCalledWith({ kind: "workerHistory", workerId: "14" });
    view.list[0].edit();
    expect(inputs.editWorker).toHaveBeenCalledWith(ROSTER[0]);
  });

  it("builds the history dialog of the worker it opened for, with its records state", () => {
    const closed = buildWorkersView(floor());
    expect(closed.dialog.display).toBe("none");
    const open = floor([], { modal: { kind: "workerHistory", workerId: "999" } });
    const view = buildWorkersView(open);
    expect(view.dialog).toMatchObject({
      display: "flex",
      kind: "workerHistory",
      icon: "calendar_month",
      width: "620px",
      sub: "WORKER HISTORY",
      title: "Demo Worker · w0999",
      isWkHistory: true,
      recordScope: "worker:999",
      note: "Built-in demo card — panel code 999, cloud-protected",
      recordsPending: false,
      recordsFailed: false,
    });
    expect(view.dialog.rows.map((r) => (r as WorkerHistoryRow).recordKey)).toEqual(["s999"]);
    expect(view.dialog.calendar).toHaveLength(35);
    view.dialog.onSelectRecord?.("s999");
    expect(open.setHistorySessionId).toHaveBeenCalledWith("s999");
    const loading = buildWorkersView(withFeed(open, { loading: true }));
    expect(loading.dialog.recordsPending).toBe(true);
    const failed = buildWorkersView(withFeed(open, { error: "Denied." }));
    expect(failed.dialog).toMatchObject({
      recordsFailed: true,
      recordsError: "Could not load records for this shift",
      note: SIGN_IN_ERROR_NOTICE + "Denied.",
    });
  });

  it("keeps the history on its worker while the list under it sorts and filters", () => {
    const open = floor([], { modal: { kind: "workerHistory", workerId: "12" } });
    const titles = (
      [
        { sort: "needs-a-look" },
        { sort: "a-to-z" },
        { sort: "a-to-z", query: "bil" },
      ] as Partial<WorkersViewInputs>[]
    ).map((over) => {
      const view = buildWorkersView({ ...open, ...over });
      return [view.list.map((c) => c.workerId).join(","), view.dialog.title];
    });
    expect(titles).toEqual([
      ["14,12,999", "Asha Rao · w0012"],
      ["12,14,999", "Asha Rao · w0012"],
      ["14", "Asha Rao · w0012"],
    ]);
    const gone = buildWorkersView({ ...open, modal: { kind: "workerHistory", workerId: "7" } });
    expect(gone.dialog).toMatchObject({ title: "Worker history", rows: [], note: "" });
  });

  it("frames one day of a worker, and fails its records on a sign-in error", () => {
    const open = floor([], { modal: { kind: "workerDay", ymd: "2026-02-05", workerId: "12" } });
    const view = buildWorkersView(open);
    expect(view.dialog).toMatchObject({
      display: "flex",
      kind: "workerDay",
      width: "660px",
      sub: "ONE DAY",
      title: "Asha Rao · 5 Feb 2026",
      isWorkerDay: true,
      recordsFailed: false,
    });
    expect(view.day?.foot).toBe("No sign-in recorded on this day.");
    const nameless = buildWorkersView({
      ...open,
      modal: { kind: "workerDay", ymd: "2026-02-05", workerId: "7" },
    });
    expect(nameless.dialog.title).toBe("W0007 · 5 Feb 2026");
    const failed = buildWorkersView(withFeed(open, { error: "Denied." }));
    expect(failed.dialog).toMatchObject({
      recordsFailed: true,
      recordsError: "Could not load records for this shift",
    });
    expect(failed.day).toBeNull();
  });
});

describe("sortWorkers", () => {
  const fact = (
    id: number,
    name: string,
    o: { pct?: number | null; hours?: number; since?: number | null; loss?: number } = {},
  ): WorkerFacts =>
    ({
      op: worker(id, name),
      isDemo: id === 999,
      mine: [],
      numbers: { achievedPct: o.pct ?? null, machineCount: o.pct === undefined ? 0 : 1 },
      rolls: {},
      attendance: { hours30: o.hours ?? 0 },
      since: o.since ?? null,
      handedOver: [],
      lossMs: o.loss ?? 0,
    }) as unknown as WorkerFacts;
  const FACTS = [
    fact(999, "Aaron Demo", { pct: 100, hours: 99, since: 1, loss: 999 }),
    fact(3, "Cara", { pct: 40, hours: 10, since: 1, loss: 5 }),
    fact(2, "Bea", { hours: 30, loss: 50 }),
    fact(5, "Dev", { pct: 90, hours: 10, since: 1, loss: 20 }),
    fact(4, "Dev", { pct: 40, hours: 5 }),
  ];
  it.each([
    ["needs-a-look", [5, 3, 2, 4, 999]],
    ["best-first", [5, 3, 4, 2, 999]],
    ["most-hours", [2, 3, 5, 4, 999]],
    ["a-to-z", [999, 2, 3, 4, 5]],
  ] as const)("%s", (sort, ids) => {
    expect(sortWorkers(FACTS, sort).map((f) => f.op.worker_id)).toEqual(ids);
  });
});

describe("sessionFigureTiles", () => {
  const s1 = signIn({ id: "a" });
  const s2 = signIn({ id: "b", slave_uid: "N2" });
  const metrics = (s: WorkerSession, over: Record<string, unknown> = {}) =>
    figuresFor(s, over) as unknown as WorkerSessionMetrics;
  const answer = (over: Partial<FiguresAnswer>): FiguresAnswer => ({
    metrics: null,
    loading: false,
    error: null,
    ...over,
  });
  const answers = (...entries: [string, FiguresAnswer][]) => new Map(entries);
  const values = (sessions: WorkerSession[], map: ReadonlyMap<string, FiguresAnswer>): string[] =>
    sessionFigureTiles(sessions, map).tiles.map((t) => t.value);

  it.each([
    ["no sign-in", [], answers(), ["No sign-in", "No sign-in", "No sign-in"]],
    [
      "an answer loading",
      [s1],
      answers(["a", answer({ loading: true })]),
      Array(3).fill("Loading"),
    ],
    [
      "an answer failed",
      [s1],
      answers(["a", answer({ error: "x" })]),
      Array(3).fill("Unavailable"),
    ],
    ["nothing known", [s1], answers(), Array(3).fill("No records")],
    [
      "one 90-second fault",
      [s1],
      answers(["a", answer({ metrics: metrics(s1) })]),
      ["1 min 30 sec", "None cut", "0 min"],
    ],
    [
      "a zero-length fault and nothing at all cut",
      [s1],
      answers([
        "a",
        answer({
          metrics: metrics(s1, {
            fault: { count: 2, excluded_count: 0, total_ms: 0 },
            roll_cut: { count: 0, excluded_count: 0, total_ms: 0 },
            no_reason_ms: 125_000,
          }),
        }),
      ]),
      ["0 sec", "No rolls", "2 min 5 sec"],
    ],
    [
      "one of two sign-ins without figures",
      [s1, s2],
      answers([
        "a",
        answer({ metrics: metrics(s1, { fault: { count: 0, excluded_count: 0, total_ms: 0 } }) }),
      ]),
      ["None cleared", "None cut", "0 min recorded"],
    ],
    [
      "the sign-in's own saved figures",
      [{ ...s1, service_metrics: metrics(s1) }],
      answers(),
      ["1 min 30 sec", "None cut", "0 min"],
    ],
    [
      "saved figures of another sign-in",
      [{ ...s1, service_metrics: metrics(s2) }],
      answers(),
      Array(3).fill("No records"),
    ],
  ] as const)("%s", (_name, sessions, map, expected) => {
    expect(values([...sessions], map)).toEqual(expected);
  });

  it("explains the averages, a failure and the No Reason time", () => {
    const done = sessionFigureTiles([s1], answers(["a", answer({ metrics: metrics(s1) })]));
    expect(done.tiles[0].tip).toBe(
      "Only this worker's sign-in periods, across the machines they operated. Offline time is not guessed. Average of 1 completed faults recorded by the cloud. Unfinished, inherited or unknown-duration events are excluded.",
    );
    expect(done.tiles[2].tip).toMatch(/guessed\. Unexplained stopped time is not proof/);
    const failed = sessionFigureTiles([s1], answers(["a", answer({ error: "x" })]));
    expect(failed.tiles.map((t) => [t.tip, t.loading])).toEqual(
      Array(3).fill([
        "The cloud could not be reached. Saved figures remain visible when available.",
        false,
      ]),
    );
    const partial = sessionFigureTiles(
      [s1],
      answers(["a", answer({ metrics: metrics(s1, { partial: true }) })]),
    );
    expect(partial.tiles[2].value).toBe("0 min recorded");
    expect(partial.tiles[2].tip).toMatch(/unknown time is not included\. Unexplained/);
  });
});
