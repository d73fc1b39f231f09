import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ApiReply } from "../../runtime/httpClient";
import { desiredRpmAt, parseDesiredRpm, parseDesiredSpeeds } from "./desiredSpeeds";
import {
  callMachineRegistry,
  type RegistryMachine,
  RegistryConflictError,
} from "./machineRegistry";
import {
  historyScopeMachineId,
  machineIdForPanel,
  panelSegmentsInWindow,
  remapOrderToCurrentPanels,
} from "./panelHistory";
import {
  INCOMPLETE_LIST_TEXT,
  listAllMachines,
  type RegistryCall,
  RegistryController,
  type RegistryView,
} from "./registryController";
import {
  autoMachineNames,
  findNameClashes,
  isMachineNameTaken,
  normalizeMachineName,
  registryMachineName,
} from "./registryNames";
import { orderRegistryQueue, pruneRegistryQueue } from "./registryQueue";

vi.mock("../../runtime/cloud", () => ({ cloudHandles: { auth: { currentUser: null } } }));

const machine = (id: string, extra: Partial<RegistryMachine> = {}): RegistryMachine => ({
  id,
  name: "",
  machine_no: 1,
  status: "active",
  ...extra,
});

/** Pages answered by cursor; `cursors[i]` is the next cursor of page i. */
function pagedCall(cursors: Array<number | undefined>): RegistryCall {
  return async (_action, _factory, fields) => {
    const index = fields?.cursor === undefined ? 0 : cursors.indexOf(fields.cursor as number) + 1;
    return {
      ok: true,
      machines: [machine(`m${index}`)],
      next_cursor: cursors[index],
      rev: 7,
      registry_ready: true,
    };
  };
}

describe("listing every page", () => {
  it.each([
    [
      "25 pages load",
      Array.from({ length: 24 }, (_, i) => i + 1).concat([undefined as unknown as number]),
      25,
    ],
    ["a 26th page is refused", Array.from({ length: 25 }, (_, i) => i + 1), null],
    ["a repeated cursor fails", [5, 5], null],
    ["a falling cursor fails", [5, 3], null],
  ])("%s", async (_label, cursors, count) => {
    const list = listAllMachines("F1", pagedCall(cursors));
    if (count === null) await expect(list).rejects.toThrow(INCOMPLETE_LIST_TEXT);
    else expect((await list).machines).toHaveLength(count);
  });

  it("an empty page with a cursor fails; the first occurrence of an id wins", async () => {
    const empty: RegistryCall = async () => ({ ok: true, machines: [], next_cursor: 3 });
    await expect(listAllMachines("F1", empty)).rejects.toThrow(INCOMPLETE_LIST_TEXT);
    let page = 0;
    const twice: RegistryCall = async () => {
      page += 1;
      return {
        ok: true,
        machines: [machine("a", { name: `page ${page}` })],
        next_cursor: page === 1 ? 10 : undefined,
      };
    };
    expect((await listAllMachines("F1", twice)).machines).toEqual([
      machine("a", { name: "page 1" }),
    ]);
  });
});

describe("the registry controller", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const setup = (call: RegistryCall) => {
    const views: RegistryView[] = [];
    const controller = new RegistryController("F1", call, (view) => views.push(view));
    return { controller, views, last: () => views.at(-1)! };
  };

  it("a state revision ahead of the list turns it to loading and re-lists after 50 ms", async () => {
    const call = vi.fn(pagedCall([undefined]));
    const { controller, last } = setup(call);
    controller.start();
    await vi.runAllTimersAsync();
    expect(last()).toMatchObject({ machineListState: "ready", ready: true, registryReady: true });
    expect(call).toHaveBeenCalledTimes(1);
    controller.stateSnapshot({
      rev: 8,
      unassigned: { P2: { gateway_uid: "G", since_ms: 20 }, P1: { since_ms: 10 } },
    });
    expect(last().machineListState).toBe("loading");
    expect(last().queue.map((p) => p.slave_uid)).toEqual(["P1", "P2"]);
    await vi.advanceTimersByTimeAsync(49);
    expect(call).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(call).toHaveBeenCalledTimes(2);
  });

  it("takes the queue from the list's unassigned list until the state document answers", async () => {
    const call = vi.fn(async () => ({
      ok: true,
      machines: [],
      rev: 1,
      unassigned: [
        { slave_uid: "P2", gateway_uid: "G", since_ms: 20 },
        { slave_uid: "P1", gateway_uid: "G", since_ms: 10, retired_ms: 30 },
        { gateway_uid: "G", since_ms: 5 },
      ],
    }));
    const { controller, last } = setup(call);
    controller.start();
    await vi.runAllTimersAsync();
    expect(last().queue).toEqual([
      { slave_uid: "P1", gateway_uid: "G", since_ms: 10, retired_ms: 30 },
      { slave_uid: "P2", gateway_uid: "G", since_ms: 20 },
    ]);
  });

  it("merges requests while waiting and runs one more after a run in flight", async () => {
    let release: () => void = () => undefined;
    const call = vi.fn(
      () =>
        new Promise<ApiReply>(
          (resolve) => (release = () => resolve({ ok: true, machines: [], rev: 1 })),
        ),
    );
    const { controller } = setup(call);
    controller.scheduleRefresh();
    controller.scheduleRefresh();
    await vi.advanceTimersByTimeAsync(50);
    expect(call).toHaveBeenCalledTimes(1);
    controller.scheduleRefresh();
    controller.scheduleRefresh();
    release();
    await vi.advanceTimersByTimeAsync(50);
    expect(call).toHaveBeenCalledTimes(2);
    release();
    await vi.runAllTimersAsync();
    expect(call).toHaveBeenCalledTimes(2);
  });

  it("a first failure shows unavailable and retries once after 250 ms; focus wakes it", async () => {
    const call = vi.fn(async () => {
      throw new Error("down");
    });
    const { controller, last } = setup(call);
    controller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(last().machineListState).toBe("unavailable");
    await vi.advanceTimersByTimeAsync(250);
    expect(call).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(5000);
    expect(call).toHaveBeenCalledTimes(2);
    controller.wake();
    expect(last().machineListState).toBe("loading");
    await vi.advanceTimersByTimeAsync(50);
    expect(call).toHaveBeenCalledTimes(3);
  });

  it("every action re-lists, also after a conflict; no factory is refused", async () => {
    const call = vi.fn<RegistryCall>(async (action) => {
      if (action === "swap") throw new RegistryConflictError("Someone changed this first.");
      return { ok: true, machines: [] };
    });
    const { controller } = setup(call);
    await expect(
      controller.act("swap", { machine_id_a: "a", machine_id_b: "b" }),
    ).rejects.toBeInstanceOf(RegistryConflictError);
    await vi.advanceTimersByTimeAsync(50);
    expect(call.mock.calls.map((c) => c[0])).toEqual(["swap", "list"]);
    await expect(
      new RegistryController("", call, () => undefined).act("unassign", {}),
    ).rejects.toThrow("No factory selected.");
  });
});

describe("callMachineRegistry", () => {
  const reply = (status: number, body: unknown) => async () =>
    new Response(JSON.stringify(body), { status });
  it.each([
    [
      409,
      { ok: false, error: "The registry changed." },
      RegistryConflictError,
      "The registry changed.",
    ],
    [500, {}, Error, "Request failed (500)"],
    [200, { ok: false, error: "No such panel." }, Error, "No such panel."],
  ])("status %i", async (status, body, kind, text) => {
    const call = callMachineRegistry("assign", "F1", { slave_uid: "P1" }, reply(status, body));
    await expect(call).rejects.toBeInstanceOf(kind);
    await expect(callMachineRegistry("assign", "F1", {}, reply(status, body))).rejects.toThrow(
      text,
    );
  });

  it("posts the action and factory with the extra fields", async () => {
    const post = vi.fn(
      async (_url: string, _body: unknown) =>
        new Response(JSON.stringify({ ok: true, machine_id: "m1" })),
    );
    expect(
      await callMachineRegistry(
        "create_and_assign",
        "F1",
        { slave_uid: "P1", name: "Jersey" },
        post,
      ),
    ).toMatchObject({ machine_id: "m1" });
    expect(post.mock.calls[0][0]).toMatch(/\/machineRegistry$/);
    expect(post.mock.calls[0][1]).toEqual({
      action: "create_and_assign",
      factory_id: "F1",
      slave_uid: "P1",
      name: "Jersey",
    });
  });
});

describe("names", () => {
  it("clean, show and compare names", () => {
    expect(normalizeMachineName(`  Jersey \t  12 ${"x".repeat(60)}`)).toHaveLength(48);
    expect(normalizeMachineName("  Jersey \t  12 ")).toBe("Jersey 12");
    expect(registryMachineName({ name: " ", machine_no: 7 })).toBe("MCH-0007 (unnamed)");
    expect(isMachineNameTaken(" jersey ", [machine("a", { name: "Jersey" })], {})).toBe(true);
    expect(isMachineNameTaken("Rib", [], { N1: "rib" }, [], "N1")).toBe(false);
    expect(isMachineNameTaken("", [machine("a")], {})).toBe(false);
  });

  it("Machine 1 and 'machine 1 ' in one bulk naming clash; a node's own settings name does not", () => {
    const items = [
      { slave_uid: "p1", name: "Machine 1" },
      { slave_uid: "p2", name: "machine 1 " },
      { slave_uid: "n3", name: "Rib" },
      { slave_uid: "p4", name: "Fleece" },
    ];
    expect(findNameClashes(items, [machine("a", { name: "fleece" })], { N3: "rib" })).toEqual([
      "p1",
      "p2",
      "p4",
    ]);
  });

  it("auto names skip taken numbers", () => {
    const named = autoMachineNames([{}, {}, {}], "Machine ", ["machine 2"]);
    expect(named.map((item) => item.name)).toEqual(["Machine 1", "Machine 3", "Machine 4"]);
  });
});

describe("queue", () => {
  const p = (uid: string, since: number) => ({ slave_uid: uid, gateway_uid: "G", since_ms: since });
  it("keeps the previous order and adds new panels by time", () => {
    const queue = orderRegistryQueue(
      [p("B", 5), p("A", 1)],
      [p("C", 3), p("A", 1), p("D", 2), p("B", 5)],
    );
    expect(queue.map((x) => x.slave_uid)).toEqual(["B", "A", "D", "C"]);
    const pruned = pruneRegistryQueue(queue, [p("A", 1), p("B", 5)], ["A", "Z"]);
    expect(pruned).toEqual({ queue: [p("B", 5)], handled: ["A"] });
  });
});

describe("panel history", () => {
  const ten = Date.UTC(2026, 1, 5, 4, 30);
  const a = machine("A", {
    panel_history: [{ slave_uid: "P1", gateway_uid: "G", from_ms: ten - 86_400_000, to_ms: ten }],
  });
  const b = machine("B", { current_panel: { slave_uid: "P1", gateway_uid: "G", since_ms: ten } });

  it("a panel moved from A to B at 10:00", () => {
    expect(panelSegmentsInWindow(a, 0, Infinity)).toEqual([
      { gatewayUid: "G", nodeId: "P1", fromMs: ten - 86_400_000, toMs: ten, open: false },
    ]);
    expect(panelSegmentsInWindow(b, 0, Infinity)).toEqual([
      { gatewayUid: "G", nodeId: "P1", fromMs: ten, toMs: Infinity, open: true },
    ]);
    expect(machineIdForPanel([a, b], " P1 ")).toBe("B");
    expect(machineIdForPanel([a], "P1")).toBe("A");
    expect(historyScopeMachineId(b, "P1", ten + 1, ten + 2)).toBeUndefined();
    expect(historyScopeMachineId(b, "P1", ten - 1, ten + 2)).toBe("B");
    expect(historyScopeMachineId(a, "P1", 0, ten - 1)).toBe("A");
  });

  it("an overlapping entry is cut at the next start; remapping follows current panels", () => {
    const m = machine("M", {
      panel_history: [
        { slave_uid: "P1", gateway_uid: "G", from_ms: 100, to_ms: 300 },
        { slave_uid: "P2", gateway_uid: "G", from_ms: 200, to_ms: 400 },
      ],
      current_panel: { slave_uid: "P3", gateway_uid: "G", since_ms: 400 },
    });
    expect(panelSegmentsInWindow(m, 150, 500).map((s) => [s.nodeId, s.fromMs, s.toMs])).toEqual([
      ["P1", 150, 200],
      ["P2", 200, 400],
      ["P3", 400, 500],
    ]);
    expect(remapOrderToCurrentPanels(["P2", "X", "P3"], [m])).toEqual(["P3", "X"]);
    const same = ["P3", "X"];
    expect(remapOrderToCurrentPanels(same, [m])).toBe(same);
  });
});

describe("desired speeds", () => {
  it.each([
    ["28.46", 28.5],
    [28, 28],
    ["0.5", undefined],
    [120, undefined],
    ["", undefined],
    ["abc", undefined],
    [99.94, 99.9],
  ])("%s → %s", (input, rpm) => expect(parseDesiredRpm(input)).toBe(rpm));

  it("a middle entry without an end drops the whole history", () => {
    const speeds = parseDesiredSpeeds({
      " N1 ": {
        rpm: 28,
        effective_from_ms: 1000,
        history: [
          { rpm: 26, from_ms: 100, to_ms: 500 },
          { rpm: 27, from_ms: 500 },
          { rpm: 28, from_ms: 900 },
        ],
      },
      N2: 30,
      N3: { rpm: 150 },
      N4: {
        rpm: 25,
        history: [
          { rpm: 24, from_ms: 100, to_ms: 500 },
          { rpm: 25, from_ms: 600, to_ms: 800 },
        ],
      },
    });
    expect(speeds.N1).toEqual({ rpm: 28, effectiveFromMs: 1000 });
    expect(speeds.N2).toEqual({ rpm: 30, effectiveFromMs: 0 });
    expect(speeds.N3).toBeUndefined();
    expect(speeds.N4.clearedFromMs).toBe(800);
    expect([999, 1000].map((t) => desiredRpmAt(speeds.N1, t))).toEqual([undefined, 28]);
    expect([50, 100, 550, 700, 800].map((t) => desiredRpmAt(speeds.N4, t))).toEqual([
      undefined,
      24,
      undefined,
      25,
      undefined,
    ]);
  });
});
