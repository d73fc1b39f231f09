import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MINUTE_MS, SECOND_MS } from "../../../runtime/time";
import {
  closeSetupPrompt,
  decideSetupPrompt,
  EMPTY_SETUP_PROMPT_MEMORY,
  pruneSetupPromptMemory,
  readSetupPromptMemory,
  setupPromptWakeAt,
  type SetupPromptInputs,
} from "./setupPrompt";
import {
  useSetupPromptController,
  type SetupPromptControllerProps,
} from "./useSetupPromptController";

const T = Date.UTC(2026, 11, 16, 9, 0);

function decisionInputs(over: Partial<SetupPromptInputs> = {}): SetupPromptInputs {
  return {
    nowMs: T,
    queueUids: ["P2", "P1"],
    newestArrivalMs: T - 2 * MINUTE_MS,
    registryReady: true,
    promptDisabled: false,
    signedIn: true,
    authLoading: false,
    appVisible: true,
    displayMode: false,
    busy: false,
    promptOpen: false,
    memory: EMPTY_SETUP_PROMPT_MEMORY,
    ...over,
  };
}

describe("decideSetupPrompt", () => {
  const snoozedBoth = { snoozedUids: ["P1", "P2"], dismissedUids: [], remindAtMs: T + MINUTE_MS };
  it.each<[string, Partial<SetupPromptInputs>, string, string]>([
    ["registry not ready", { registryReady: false }, "silent", "not_ready"],
    ["sign-in loading", { authLoading: true }, "silent", "not_ready"],
    ["signed out", { signedIn: false }, "silent", "signed_out"],
    ["no panels", { queueUids: [] }, "silent", "empty"],
    ["prompting disabled", { promptDisabled: true, promptOpen: true }, "badge", "disabled"],
    ["already open", { promptOpen: true, displayMode: true }, "silent", "already_open"],
    ["wall display", { displayMode: true }, "badge", "display_mode"],
    [
      "all dismissed",
      { memory: { snoozedUids: [], dismissedUids: ["P1", "P2"], remindAtMs: null } },
      "badge",
      "all_dismissed",
    ],
    ["all snoozed", { memory: snoozedBoth, appVisible: false }, "badge", "snoozed"],
    ["snooze over", { memory: { ...snoozedBoth, remindAtMs: T } }, "open", "ready"],
    ["hidden window", { appVisible: false, busy: true }, "defer", "hidden"],
    ["busy", { busy: true }, "defer", "busy"],
    ["settling", { newestArrivalMs: T - 59 * SECOND_MS }, "defer", "settling"],
    ["ready", {}, "open", "ready"],
  ])("%s: %s %s", (_, over, decision, reason) => {
    const result = decideSetupPrompt(decisionInputs(over));
    expect([result.decision, result.reason]).toEqual([decision, reason]);
  });

  it("asks about the sorted waiting panels that are not dismissed", () => {
    const result = decideSetupPrompt(
      decisionInputs({
        queueUids: ["P3", "P1", "P2", "P1"],
        memory: { snoozedUids: [], dismissedUids: ["P2"], remindAtMs: null },
      }),
    );
    expect(result.askUids).toEqual(["P1", "P3"]);
  });

  it("wakes when settling ends or the snooze runs out, and not otherwise", () => {
    const settling = decisionInputs({ newestArrivalMs: T - 10 * SECOND_MS });
    expect(setupPromptWakeAt(decideSetupPrompt(settling), settling)).toBe(T + 50 * SECOND_MS);
    const snoozed = decisionInputs({
      memory: { snoozedUids: ["P1", "P2"], dismissedUids: [], remindAtMs: T + 5 * MINUTE_MS },
    });
    expect(setupPromptWakeAt(decideSetupPrompt(snoozed), snoozed)).toBe(T + 5 * MINUTE_MS);
    const busy = decisionInputs({ busy: true });
    expect(setupPromptWakeAt(decideSetupPrompt(busy), busy)).toBeNull();
  });
});

describe("closing and pruning the memory", () => {
  it("snoozes first, dismisses the second time, and keeps the reminder while snoozes remain", () => {
    const once = closeSetupPrompt(EMPTY_SETUP_PROMPT_MEMORY, ["P2", "P1"], T);
    expect(once).toEqual({
      snoozedUids: ["P1", "P2"],
      dismissedUids: [],
      remindAtMs: T + 30 * MINUTE_MS,
    });
    const twice = closeSetupPrompt(once, ["P1"], T + 40 * MINUTE_MS);
    expect(twice).toEqual({
      snoozedUids: ["P2"],
      dismissedUids: ["P1"],
      remindAtMs: T + 30 * MINUTE_MS,
    });
    const thrice = closeSetupPrompt(twice, ["P1", "P2"], T + 50 * MINUTE_MS);
    expect(thrice).toEqual({ snoozedUids: [], dismissedUids: ["P1", "P2"], remindAtMs: null });
  });

  it("keeps only panels that still wait, and the same object when nothing changes", () => {
    const memory = { snoozedUids: ["P1"], dismissedUids: ["P2"], remindAtMs: T };
    expect(pruneSetupPromptMemory(memory, ["P1", "P2", "P3"])).toBe(memory);
    expect(pruneSetupPromptMemory(memory, ["P2"])).toEqual({
      snoozedUids: [],
      dismissedUids: ["P2"],
      remindAtMs: null,
    });
  });

  it.each<[string, unknown]>([
    ["not an object", "P1"],
    ["a list", ["P1"]],
    ["nothing", null],
  ])("reads %s as empty", (_, stored) => {
    expect(readSetupPromptMemory(stored)).toEqual(EMPTY_SETUP_PROMPT_MEMORY);
  });

  it("drops entries that are not texts and a reminder that is not a finite time", () => {
    expect(
      readSetupPromptMemory({
        snoozedUids: ["P2", 7, "P1", "P2"],
        dismissedUids: "P3",
        remindAtMs: Number.POSITIVE_INFINITY,
      }),
    ).toEqual({ snoozedUids: ["P1", "P2"], dismissedUids: [], remindAtMs: null });
  });
});

describe("the set-up prompt controller", () => {
  const KEY = "zuvo.setupPrompt.memory.v1.F1";
  let info: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    vi.useFakeTimers({ now: T });
    localStorage.clear();
    info = vi.spyOn(console, "info").mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    info.mockRestore();
  });

  const panel = (uid: string, sinceMs: number) => ({ slave_uid: uid, since_ms: sinceMs });

  function controller(over: Partial<SetupPromptControllerProps> = {}) {
    const onOpen = vi.fn();
    let props: SetupPromptControllerProps = {
      serverNow: () => Date.now(),
      factoryId: "F1",
      queue: [],
      registryReady: true,
      promptDisabled: false,
      signedIn: true,
      authLoading: false,
      appVisible: true,
      displayMode: false,
      busy: false,
      promptOpen: false,
      onOpen,
      ...over,
    };
    const hook = renderHook((p: SetupPromptControllerProps) => useSetupPromptController(p), {
      initialProps: props,
    });
    const set = (change: Partial<SetupPromptControllerProps>) => {
      props = { ...props, ...change };
      hook.rerender(props);
    };
    const pass = (ms: number) => act(() => vi.advanceTimersByTime(ms));
    // The shell closes the panel and tells the controller in one handler.
    const close = () =>
      act(() => {
        hook.result.current.onClosed();
        props = { ...props, promptOpen: false };
        hook.rerender(props);
      });
    return { hook, set, pass, close, onOpen };
  }

  it("opens a minute after a panel starts reporting, and says so on the console", () => {
    const c = controller();
    c.set({ queue: [panel("P1", Date.now())] });
    expect(c.hook.result.current.last?.reason).toBe("settling");
    c.pass(30 * SECOND_MS);
    expect(c.onOpen).not.toHaveBeenCalled();
    c.pass(30 * SECOND_MS);
    expect(c.onOpen).toHaveBeenCalledOnce();
    expect(info).toHaveBeenCalledWith("[setup-prompt] defer settling n=1");
    expect(info).toHaveBeenCalledWith("[setup-prompt] open ready n=1");
  });

  it("waits for a minute after the third of three panels 20 s apart", () => {
    const c = controller();
    c.set({ queue: [panel("P1", T)] });
    c.pass(20 * SECOND_MS);
    c.set({ queue: [panel("P1", T), panel("P2", T + 20 * SECOND_MS)] });
    c.pass(20 * SECOND_MS);
    const three = [
      panel("P1", T),
      panel("P2", T + 20 * SECOND_MS),
      panel("P3", T + 40 * SECOND_MS),
    ];
    c.set({ queue: three });
    c.pass(59 * SECOND_MS);
    expect(c.onOpen).not.toHaveBeenCalled();
    c.pass(SECOND_MS);
    expect(c.onOpen).toHaveBeenCalledOnce();
    expect(c.hook.result.current.last?.askUids).toEqual(["P1", "P2", "P3"]);
  });

  it("waits while the shift plan is open and opens when it closes", () => {
    const c = controller({ busy: true });
    c.set({ queue: [panel("P1", T)] });
    c.pass(5 * MINUTE_MS);
    expect(c.onOpen).not.toHaveBeenCalled();
    expect(c.hook.result.current.last?.reason).toBe("busy");
    c.set({ busy: false });
    expect(c.onOpen).toHaveBeenCalledOnce();
  });

  it("snoozes on the first close, opens again after 30 minutes, and shows only the badge after the second", () => {
    const c = controller({ queue: [panel("P1", T - 2 * MINUTE_MS)] });
    expect(c.onOpen).toHaveBeenCalledOnce();
    c.set({ promptOpen: true });
    c.close();
    expect(c.hook.result.current.last?.reason).toBe("snoozed");
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({
      snoozedUids: ["P1"],
      dismissedUids: [],
      remindAtMs: T + 30 * MINUTE_MS,
    });
    c.pass(30 * MINUTE_MS);
    expect(c.onOpen).toHaveBeenCalledTimes(2);
    c.set({ promptOpen: true });
    c.close();
    expect(c.hook.result.current.last?.reason).toBe("all_dismissed");
    c.pass(2 * 60 * MINUTE_MS);
    expect(c.onOpen).toHaveBeenCalledTimes(2);
  });

  it("opens again for all four when a fourth panel arrives during a snooze", () => {
    const three = [
      panel("P1", T - 5 * MINUTE_MS),
      panel("P2", T - 5 * MINUTE_MS),
      panel("P3", T - 5 * MINUTE_MS),
    ];
    const c = controller({ queue: three });
    c.set({ promptOpen: true });
    c.close();
    c.pass(MINUTE_MS);
    c.set({ queue: [...three, panel("P4", Date.now())] });
    expect(c.hook.result.current.last?.reason).toBe("settling");
    c.pass(MINUTE_MS);
    expect(c.onOpen).toHaveBeenCalledTimes(2);
    expect(c.hook.result.current.last?.askUids).toEqual(["P1", "P2", "P3", "P4"]);
  });

  it("settles on the cloud's clock when the computer's is ten minutes behind", () => {
    const serverNow = () => Date.now() + 10 * MINUTE_MS;
    const c = controller({ serverNow });
    c.set({ queue: [panel("P1", serverNow())] });
    c.pass(59 * SECOND_MS);
    expect(c.onOpen).not.toHaveBeenCalled();
    c.pass(SECOND_MS);
    expect(c.onOpen).toHaveBeenCalledOnce();
    c.set({ promptOpen: true });
    c.close();
    expect(JSON.parse(localStorage.getItem(KEY)!).remindAtMs).toBe(serverNow() + 30 * MINUTE_MS);
  });

  it.each<[string, Partial<SetupPromptControllerProps>, string]>([
    ["the wall display", { displayMode: true }, "display_mode"],
    ["prompting disabled", { promptDisabled: true }, "disabled"],
  ])("shows only the badge during %s", (_, over, reason) => {
    const c = controller({ ...over, queue: [panel("P1", T - 5 * MINUTE_MS)] });
    c.pass(10 * MINUTE_MS);
    expect(c.onOpen).not.toHaveBeenCalled();
    expect(c.hook.result.current.last).toMatchObject({ decision: "badge", reason });
  });

  it("starts from the factory's stored memory and reads unreadable memory as empty", () => {
    localStorage.setItem(
      KEY,
      JSON.stringify({ snoozedUids: [], dismissedUids: ["P1"], remindAtMs: null }),
    );
    const dismissed = controller({ queue: [panel("P1", T - 5 * MINUTE_MS)] });
    expect(dismissed.hook.result.current.last?.reason).toBe("all_dismissed");
    dismissed.hook.unmount();
    localStorage.setItem(KEY, "{not json");
    const fresh = controller({ queue: [panel("P1", T - 5 * MINUTE_MS)] });
    expect(fresh.onOpen).toHaveBeenCalledOnce();
  });
});
