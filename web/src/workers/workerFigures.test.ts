import { afterEach, describe, expect, it, vi } from "vitest";
import { figuresFor, signIn } from "../testing/workerSessions";
import {
  FIGURES_MISMATCH,
  FIGURES_TIMEOUT_MS,
  FIGURES_UNREADABLE,
  fetchWorkerShiftMetrics,
  type FiguresPost,
} from "./workerFigures";

const session = signIn();
const reply = (status: number, body: unknown) => async () =>
  new Response(JSON.stringify(body), { status });

afterEach(() => vi.useRealTimers());

describe("fetchWorkerShiftMetrics", () => {
  it.each([
    ["figures of the sign-in", reply(200, { ok: true, metrics: figuresFor(session) }), "figures"],
    ["no figures kept", reply(200, { ok: true, metrics: null }), null],
    ["no figures field", reply(200, { ok: true }), null],
    [
      "another sign-in's figures",
      reply(200, { ok: true, metrics: figuresFor(signIn({ id: "x" })) }),
      FIGURES_MISMATCH,
    ],
    ["a refusal", reply(403, { ok: false, error: "Not your factory." }), FIGURES_UNREADABLE],
    ["ok false", reply(200, { ok: false }), FIGURES_UNREADABLE],
    [
      "a body that is not JSON",
      async () => new Response("<html>", { status: 502 }),
      FIGURES_UNREADABLE,
    ],
  ])("%s", async (_name, post, expected) => {
    const call = fetchWorkerShiftMetrics(post, "F", session, new AbortController().signal);
    if (expected === "figures") await expect(call).resolves.toEqual(figuresFor(session));
    else if (expected === null) await expect(call).resolves.toBeNull();
    else await expect(call).rejects.toThrow(expected);
  });

  it("posts the factory and sign-in, and aborts after a minute or when the caller does", async () => {
    vi.useFakeTimers();
    const signals: AbortSignal[] = [];
    const bodies: unknown[] = [];
    const post: FiguresPost = (body, signal) => {
      bodies.push(body);
      signals.push(signal);
      return new Promise((_resolve, reject) =>
        signal.addEventListener("abort", () => reject(new Error("aborted"))),
      );
    };
    const timed = fetchWorkerShiftMetrics(post, "F", session, new AbortController().signal);
    const caller = new AbortController();
    const cancelled = fetchWorkerShiftMetrics(post, "F", session, caller.signal);
    expect(bodies[0]).toEqual({ factory_id: "F", session_id: "s1" });
    caller.abort();
    expect(signals.map((signal) => signal.aborted)).toEqual([false, true]);
    await expect(cancelled).rejects.toThrow("aborted");
    vi.advanceTimersByTime(FIGURES_TIMEOUT_MS - 1);
    expect(signals[0].aborted).toBe(false);
    vi.advanceTimersByTime(1);
    await expect(timed).rejects.toThrow("aborted");
  });
});
