import { cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { RosterWorker } from "../../fleet/roster";
import { zonedTimeToUtc } from "../../runtime/time";
import { signIn, T } from "../../testing/workerSessions";
import type { ScreenId } from "../screens";
import type { ModalRequest } from "../useWorkspaceUiState";
import {
  figureSessions,
  useOperatorSessions,
  type OperatorSessionsArgs,
  type SignInSources,
} from "./useOperatorSessions";

vi.mock("../../runtime/cloud", () => ({ cloudHandles: { auth: { currentUser: null } } }));

const ZONE = "Asia/Kolkata";
const worker = (id: number, name: string, over: Partial<RosterWorker> = {}): RosterWorker => ({
  worker_id: id,
  name,
  status: "active",
  ...over,
});

function fakeSources() {
  const recent: unknown[][] = [];
  const fetched: string[] = [];
  const sources: SignInSources = {
    sessions: {
      listenRecent: (factoryId, fromMs) => () => {
        recent.push([factoryId, fromMs]);
        return () => {};
      },
      listenOpen: () => () => () => {},
    },
    fetchFigures: (_factoryId, session) => {
      fetched.push(session.id);
      return new Promise(() => {});
    },
  };
  return { sources, recent, fetched };
}

const base = (over: Partial<OperatorSessionsArgs> = {}): OperatorSessionsArgs => ({
  userId: "u1",
  factoryId: "F",
  view: "workers",
  modal: null,
  connection: { online: true, visible: true },
  nowMs: zonedTimeToUtc(ZONE, 2026, 3, 10, 9 * 60),
  serverNow: () => Date.now(),
  zone: ZONE,
  roster: [],
  workerQuery: "",
  ...over,
});

afterEach(cleanup);

describe("useOperatorSessions", () => {
  it.each<[string, ScreenId, boolean, boolean]>([
    ["Workers, shown", "workers", true, true],
    ["Shift Board, shown", "shifts", true, true],
    ["Workers, hidden", "workers", false, false],
    ["Live floor", "live", true, false],
  ])("listens on %s: %s", (_name, view, visible, listens) => {
    const fake = fakeSources();
    renderHook(() =>
      useOperatorSessions(base({ view, connection: { online: true, visible } }), fake.sources),
    );
    expect(fake.recent.length > 0).toBe(listens);
  });

  it("reads from the factory's midnight five weeks back and moves on with the day", () => {
    const fake = fakeSources();
    const { rerender } = renderHook(
      (args: OperatorSessionsArgs) => useOperatorSessions(args, fake.sources),
      { initialProps: base() },
    );
    const midnight = zonedTimeToUtc(ZONE, 2026, 3, 10, 0);
    expect(fake.recent).toEqual([["F", midnight - 35 * 86_400_000]]);
    rerender(base({ nowMs: zonedTimeToUtc(ZONE, 2026, 3, 10, 23 * 60 + 59) }));
    expect(fake.recent).toHaveLength(1);
    rerender(base({ nowMs: zonedTimeToUtc(ZONE, 2026, 3, 11, 1) }));
    expect(fake.recent.at(-1)).toEqual(["F", midnight + 86_400_000 - 35 * 86_400_000]);
  });

  it("reads nothing without sources", () => {
    const { result } = renderHook(() => useOperatorSessions(base(), undefined));
    expect(result.current).toBeNull();
  });
});

describe("figureSessions", () => {
  const roster = [
    worker(12, "Asha Devi"),
    worker(13, "Ravi"),
    worker(14, "Gone", { status: "inactive" }),
  ];
  const sessions = [
    signIn({ id: "a", worker_id: 12 }),
    signIn({ id: "r", worker_id: 13, slave_uid: "N2" }),
    signIn({ id: "g", worker_id: 14, slave_uid: "N3" }),
    signIn({ id: "old", worker_id: 12, status: "completed", end_time: T + 5, slave_uid: "N4" }),
  ];
  it.each([
    ["every active worker's open sign-in", "", null, ["a", "r"]],
    ["a name", " asha ", null, ["a"]],
    ["a worker code", "w0013", null, ["r"]],
    ["no match", "zz", null, []],
    ["plus the history dialog's choice", "asha", "old", ["a", "old"]],
    ["the choice once only", "", "a", ["a", "r"]],
  ])("%s", (_name, query, chosen, ids) => {
    expect(figureSessions(sessions, roster, query, chosen).map((s) => s.id)).toEqual(ids);
  });
});

describe("figures while shown", () => {
  it.each<[string, ScreenId, ModalRequest | null, boolean, boolean]>([
    ["on Workers", "workers", null, true, true],
    [
      "with the history dialog over Shift Board",
      "shifts",
      { kind: "workerHistory", workerId: "12" },
      true,
      true,
    ],
    ["on Shift Board alone", "shifts", null, true, false],
    ["offline", "workers", null, false, false],
  ])("%s", (_name, view, modal, online, asks) => {
    const fake = fakeSources();
    const sessionsSources: SignInSources = {
      ...fake.sources,
      sessions: {
        listenRecent: () => (next) => {
          next({
            docs: [
              {
                id: "a",
                data: {
                  worker_id: 12,
                  gateway_uid: "GW1",
                  slave_uid: "N1",
                  start_time: T,
                  status: "active",
                },
              },
            ],
            fromCache: false,
          });
          return () => {};
        },
        listenOpen: () => (next) => {
          next({ docs: [], fromCache: false });
          return () => {};
        },
      },
    };
    renderHook(() =>
      useOperatorSessions(
        base({ view, modal, connection: { online, visible: true }, roster: [worker(12, "Asha")] }),
        sessionsSources,
      ),
    );
    expect(fake.fetched.length > 0).toBe(asks);
  });
});
