// The page of the Workers screen. Off its screen the region is built once from empty inputs;
// on it, the attendance is worked out at most once a minute by the page's own memo.
import { useEffect, useMemo, useRef, useState } from "react";
import type { LiveMachine } from "../../fleet/liveMachine";
import type { RosterClient, RosterWorker } from "../../fleet/roster";
import { rosterClient } from "../../production/settingsCloudSources";
import { MINUTE_MS } from "../../runtime/time";
import type { WorkerFormActions } from "../../workspace/form/formSubmit";
import { definePage } from "../../workspace/viewModel/pages";
import type { PageStateContext, RegionContext } from "../../workspace/viewModel/types";
import {
  createAttendanceMemo,
  type AttendanceMemo,
  type WorkerAttendance,
} from "../../workers/workerAttendance";
import type { WorkerSession } from "../../workers/workerSession";
import { useWorkerSessionClocks, type WorkerSessionClocks } from "./useWorkerSessionClocks";
import { EMPTY_WORKER_DAY, workerDayLegs, type WorkerDay } from "./workerDayLegs";
import { workerFormActions } from "./workerFormActions";
import { WorkersPage } from "./WorkersPage";
import { buildWorkersView, type WorkersView, type WorkersViewInputs } from "./workersView";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    wk: WorkersView;
  }
}

export interface WorkersPageState {
  attendance: AttendanceMemo;
  /** The open "One day" dialog's stretches and their clocks. */
  day: WorkerDay;
  dayClocks: WorkerSessionClocks;
  /** What the Add worker and Bulk add workers forms call. */
  workerForms: WorkerFormActions;
}

const NO_ROSTER: readonly RosterWorker[] = [];
const NO_MACHINES: readonly LiveMachine[] = [];
const NO_SESSIONS: readonly WorkerSession[] = [];
const NO_ATTENDANCE: ReadonlyMap<number, WorkerAttendance> = new Map();

export function useWorkersPageState(
  ctx: PageStateContext,
  client: RosterClient = rosterClient,
): WorkersPageState {
  const [attendance] = useState(createAttendanceMemo);
  const shown = ctx.flags.isWorkers;
  // Off its screen the page keeps nothing of the factory's sign-ins.
  useEffect(() => {
    if (!shown) attendance.release();
  }, [shown, attendance]);
  const roster = useRef(ctx.input.operators);
  roster.current = ctx.input.operators;
  const workerForms = useMemo(() => workerFormActions(client, () => roster.current), [client]);
  const { modal } = ctx.ui;
  const dayOpen = shown && modal?.kind === "workerDay";
  const dayKey = dayOpen ? modal.ymd : "";
  const workerId = dayOpen ? Number(modal.workerId) : null;
  const minute = Math.floor(ctx.input.nowMs / MINUTE_MS) * MINUTE_MS;
  const sessions = ctx.input.operatorSessions?.sessions ?? NO_SESSIONS;
  const { shiftConfig, workerFleet, connection } = ctx.input;
  const day = useMemo(
    () =>
      dayOpen && Number.isSafeInteger(workerId)
        ? workerDayLegs({
            sessions,
            workerId,
            dayKey,
            clockMs: minute,
            config: shiftConfig,
            workerFleet,
          })
        : EMPTY_WORKER_DAY,
    [dayOpen, sessions, workerId, dayKey, minute, shiftConfig, workerFleet],
  );
  const dayClocks = useWorkerSessionClocks(day.windows, {
    active: dayOpen && connection.visible && connection.online,
    nowMs: minute,
    factoryId: ctx.factoryId,
  });
  return useMemo(
    () => ({ attendance, workerForms, day, dayClocks }),
    [attendance, workerForms, day, dayClocks],
  );
}

export function workersInputs(ctx: RegionContext, state: WorkersPageState): WorkersViewInputs {
  const shown = ctx.flags.isWorkers;
  const { input, ui } = ctx;
  const feed = shown ? input.operatorSessions : null;
  const roster = shown ? input.operators : NO_ROSTER;
  return {
    roster,
    feed,
    machines: shown ? ctx.machines : NO_MACHINES,
    workerFleet: input.workerFleet,
    shiftClocks: input.shiftClocks,
    shift: shown ? ctx.currentShift : undefined,
    nowMs: shown ? ctx.nowMs : 0,
    attendance: shown
      ? state.attendance.figures(
          roster,
          feed?.sessions ?? NO_SESSIONS,
          ctx.nowMs,
          input.shiftConfig,
        )
      : NO_ATTENDANCE,
    query: ui.workerQuery,
    sort: ui.workerSort,
    setQuery: ui.setWorkerQuery,
    setSort: ui.setWorkerSort,
    modal: shown ? ui.modal : null,
    zone: input.shiftConfig.timezone,
    historySessionId: ui.historySessionId,
    day: state.day,
    dayClocks: state.dayClocks,
    setHistorySessionId: ui.setHistorySessionId,
    setModal: ctx.actions.setModal,
    editWorker: input.actions.editWorker,
  };
}

export const workersPage = definePage({
  key: "wk",
  useState: (ctx: PageStateContext) => useWorkersPageState(ctx),
  inputs: workersInputs,
  build: buildWorkersView,
  screens: ["workers"],
  View: WorkersPage,
  forms: (state) => ({ workerForms: state.workerForms }),
});
