import { cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { popUpPrefs } from "../alerts/notifyFixtures";
import type { NotifyPrefs } from "../alerts/notifyPrefs";
import { NOW, liveMachine } from "../fleet/fixtures";
import type { LiveMachine } from "../fleet/liveMachine";
import { createChimeOutput, playChimeOnce, type ChimeOutput } from "./chimeOutput";
import { useFleetAlertChime } from "./useFleetAlertChime";

const STEP = 15_000;
const wired = (nodeId: string) =>
  liveMachine({ nodeId, isDspc: true, faults: 503, lastUpdate: NOW });
const calm = (nodeId: string) => liveMachine({ nodeId, lastUpdate: NOW });
const lost = (nodeId: string) => liveMachine({ nodeId, lastUpdate: NOW - 600_000 });

function fakeOutput(play: () => Promise<void> = async () => {}) {
  const output = { play: vi.fn(play), close: vi.fn() };
  const makeOutput = vi.fn((): ChimeOutput => output);
  return { output, makeOutput };
}

interface Props {
  machines: LiveMachine[];
  soundOn: boolean;
  prefs: NotifyPrefs;
  nowMs: number;
}

function mount(makeOutput: () => ChimeOutput | null, first: Partial<Props> = {}) {
  const initialProps: Props = {
    machines: [calm("A"), calm("B")],
    soundOn: true,
    prefs: popUpPrefs((p) => (p.desktopOn = false)),
    nowMs: NOW,
    ...first,
  };
  const view = renderHook(
    (props: Props) =>
      useFleetAlertChime(props.machines, props.soundOn, props.prefs, props.nowMs, { makeOutput }),
    { initialProps },
  );
  return { ...view, props: initialProps };
}

afterEach(cleanup);

describe("useFleetAlertChime", () => {
  it("stays silent on the first look and plays once for new alarms, the pop-up switches aside", () => {
    const { output, makeOutput } = fakeOutput();
    const { rerender, props, unmount } = mount(makeOutput, { machines: [wired("A"), calm("B")] });
    expect(makeOutput).not.toHaveBeenCalled();
    rerender({ ...props, machines: [wired("A"), wired("B"), lost("C")], nowMs: NOW + STEP });
    expect(output.play).toHaveBeenCalledTimes(1);
    rerender({ ...props, machines: [wired("A"), wired("B"), lost("C")], nowMs: NOW + 2 * STEP });
    expect(output.play).toHaveBeenCalledTimes(1);
    expect(makeOutput).toHaveBeenCalledTimes(1);
    unmount();
    expect(output.close).toHaveBeenCalledTimes(1);
  });

  it("plays nothing with the sound off", () => {
    const { output, makeOutput } = fakeOutput();
    const { rerender, props } = mount(makeOutput, { soundOn: false });
    rerender({ ...props, machines: [wired("A")], nowMs: NOW + STEP });
    expect(output.play).not.toHaveBeenCalled();
  });

  it("keeps quiet hours unless critical alarms are let through", () => {
    const late = new Date(2026, 1, 5, 23, 30).getTime();
    for (const [allowCritical, plays] of [
      [true, 1],
      [false, 0],
    ] as const) {
      const { output, makeOutput } = fakeOutput();
      const prefs = popUpPrefs((p) => {
        p.quiet = { on: true, from: "22:00", to: "06:00", allowCritical };
      });
      const machinesAt = (at: number) => [liveMachine({ nodeId: "A", lastUpdate: at })];
      const { rerender } = mount(makeOutput, { prefs, nowMs: late, machines: machinesAt(late) });
      rerender({ prefs, soundOn: true, nowMs: late + 600_000, machines: machinesAt(late) });
      expect(output.play).toHaveBeenCalledTimes(plays);
      cleanup();
    }
  });

  it("survives an output that fails or is missing", async () => {
    const { output, makeOutput } = fakeOutput(() => Promise.reject(new Error("no device")));
    const { rerender, props } = mount(makeOutput);
    rerender({ ...props, machines: [wired("A")], nowMs: NOW + STEP });
    expect(output.play).toHaveBeenCalledTimes(1);
    const missing = mount(() => null);
    expect(() =>
      missing.rerender({ ...missing.props, machines: [wired("A")], nowMs: NOW + STEP }),
    ).not.toThrow();
  });
});

describe("chime outputs", () => {
  it("decodes the sound once, resumes before playing and plays it through a buffer source", async () => {
    const started = vi.fn();
    const resume = vi.fn(async () => {});
    const decode = vi.fn(async () => ({}) as AudioBuffer);
    class FakeContext {
      destination = {};
      resume = resume;
      decodeAudioData = decode;
      close = vi.fn(async () => {});
      createBufferSource() {
        return { buffer: null, connect: vi.fn(), start: started };
      }
    }
    vi.stubGlobal("AudioContext", FakeContext);
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response(new Uint8Array([1, 2]))),
    );
    const output = createChimeOutput();
    await output?.play();
    await output?.play();
    expect(resume).toHaveBeenCalledTimes(2);
    expect(decode).toHaveBeenCalledTimes(1);
    expect(started).toHaveBeenCalledTimes(2);
    expect(vi.mocked(fetch).mock.calls[0][0]).toMatch(/sounds\/alert-chime\.wav$/);
    vi.unstubAllGlobals();
  });

  it("plays once on an output of its own and closes it a second later", () => {
    vi.useFakeTimers();
    const { output, makeOutput } = fakeOutput();
    playChimeOnce(makeOutput);
    expect(output.play).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(999);
    expect(output.close).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(output.close).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
  });
});
