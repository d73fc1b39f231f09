// The every-machine desired-RPM dialog: its state (search, drafts, busy, error) kept by the
// page, and the view of the rows the modal draws. Nothing saves until "Save changes".
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { DesiredSpeed } from "../../fleet/registry/desiredSpeeds";
import { formatTime } from "../../runtime/format";
import { CLOSED_MODAL, type ModalModel } from "../../workspace/dialog/modalModel";
import { definePage } from "../../workspace/viewModel/pages";
import type { PageStateContext, RegionContext } from "../../workspace/viewModel/types";
import {
  desiredRpmBoxText,
  desiredRpmMetaLine,
  desiredRpmPeaks,
  desiredRpmRows,
  diffDesiredRpmDrafts,
  fillEmptyFromCurrentRpm,
  liveRpmDraft,
  searchDesiredRpmRows,
  type DesiredRpmDrafts,
  type DesiredRpmRow,
} from "./desiredRpmDrafts";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    bestSpeeds: BestSpeedsRegion;
  }
}

export interface BestSpeedsRowView {
  nodeId: string;
  name: string;
  note: string;
  noteInk: string;
  /** "now 24.0" while the machine runs, else empty. */
  nowLabel: string;
  takeNow: () => void;
  value: string;
  onInput: (text: string) => void;
}

export interface BestSpeedsRegion {
  open: boolean;
  /** The frame and the bs* fields of the modal. */
  model: ModalModel;
  rows: readonly BestSpeedsRowView[];
  canSave: boolean;
  cancel: () => void;
}

export interface BestSpeedsState {
  open: boolean;
  rows: readonly DesiredRpmRow[];
  search: string;
  drafts: DesiredRpmDrafts;
  busy: boolean;
  error: string;
  setSearch: (text: string) => void;
  setDraft: (nodeId: string, text: string) => void;
  fill: () => void;
  save: () => Promise<void>;
  cancel: () => void;
}

const messageOf = (error: unknown) =>
  error instanceof Error && error.message ? error.message : "That did not work. Please try again.";

export function useBestSpeedsState(ctx: PageStateContext): BestSpeedsState {
  const open = ctx.ui.modal?.kind === "bestSpeeds";
  const desiredSpeeds = ctx.input.desiredSpeeds;
  const rows = useMemo(
    () => desiredRpmRows(ctx.ordered, desiredSpeeds),
    [ctx.ordered, desiredSpeeds],
  );
  const [search, setSearchText] = useState("");
  const [drafts, setDrafts] = useState<DesiredRpmDrafts>({});
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  useEffect(() => {
    if (!open) return;
    setSearchText("");
    setDrafts({});
    setError("");
  }, [open]);

  const latest = useRef({ rows, drafts, busy });
  latest.current = { rows, drafts, busy };
  const { setMachinePeakBulk } = ctx.input.actions;
  const { setModal } = ctx.actions;

  const setSearch = useCallback((text: string) => setSearchText(text), []);
  const setDraft = useCallback((nodeId: string, text: string) => {
    setDrafts((before) => ({ ...before, [nodeId]: text }));
    setError("");
  }, []);
  const fill = useCallback(() => {
    setDrafts((before) => fillEmptyFromCurrentRpm(latest.current.rows, before));
    setError("");
  }, []);
  const save = useCallback(async () => {
    const now = latest.current;
    const changes = diffDesiredRpmDrafts(now.rows, now.drafts);
    if (now.busy || changes.count === 0) return;
    const peaks = desiredRpmPeaks(now.rows, changes);
    if (!peaks.ok) {
      setError(peaks.error);
      return;
    }
    setBusy(true);
    try {
      await setMachinePeakBulk(peaks.peaks);
      setDrafts({});
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setBusy(false);
    }
  }, [setMachinePeakBulk]);
  const cancel = useCallback(() => setModal(null), [setModal]);
  // Only the Live and Machines page draws the dialog: leaving it closes the dialog.
  const drawn = ctx.flags.isLiveOrFleet;
  useEffect(() => {
    if (open && !drawn) setModal(null);
  }, [open, drawn, setModal]);
  return useMemo(
    () => ({ open, rows, search, drafts, busy, error, setSearch, setDraft, fill, save, cancel }),
    [open, rows, search, drafts, busy, error, setSearch, setDraft, fill, save, cancel],
  );
}

function rowNote(saved: DesiredSpeed | undefined, nowMs: number) {
  if (saved && saved.effectiveFromMs > nowMs)
    return { note: `counts from ${formatTime(saved.effectiveFromMs)}`, noteInk: "var(--stop)" };
  if (saved) return { note: "counting", noteInk: "var(--run)" };
  return { note: "not set — scored as it is today", noteInk: "var(--ink3)" };
}

interface BestSpeedsInput {
  state: BestSpeedsState;
  nowMs: number;
}

export function buildBestSpeeds({ state, nowMs }: BestSpeedsInput): BestSpeedsRegion {
  const changes = diffDesiredRpmDrafts(state.rows, state.drafts);
  const canSave = !state.busy && changes.count > 0;
  const rows = searchDesiredRpmRows(state.rows, state.search).map((row): BestSpeedsRowView => ({
    nodeId: row.nodeId,
    name: row.name,
    ...rowNote(row.saved, nowMs),
    nowLabel: row.liveRpm === null ? "" : `now ${row.liveRpm.toFixed(1)}`,
    takeNow: () => {
      if (row.liveRpm !== null) state.setDraft(row.nodeId, liveRpmDraft(row.liveRpm));
    },
    value: desiredRpmBoxText(row, state.drafts),
    onInput: (text) => state.setDraft(row.nodeId, text),
  }));
  const model: ModalModel = state.open
    ? {
        ...CLOSED_MODAL,
        display: "flex",
        kind: "bestSpeeds",
        icon: "speed",
        width: "680px",
        maxWidth: "94vw",
        maxHeight: "88vh",
        title: "Review Desired RPM",
        sub: "TYPE AN RPM, OR TAKE THE ONE IT IS RUNNING AT — NOTHING SAVES UNTIL YOU PRESS SAVE",
        note: "An RPM saved during a shift starts counting from that machine's next shift — hours already worked are never judged against a number that did not exist for them. Leave a box empty and that machine is scored exactly as today.",
        isBestSpeeds: true,
        bsRows: rows,
        bsSearch: state.search,
        bsOnSearch: state.setSearch,
        bsFill: state.fill,
        bsMeta: desiredRpmMetaLine(state.rows, changes),
        bsError: state.error,
        hasBsError: state.error !== "",
        primaryLabel: state.busy ? "Saving…" : "Save changes",
        primaryOpacity: canSave ? 1 : 0.5,
        primaryBusy: state.busy,
        primaryIcon: state.busy ? "progress_activity" : "save",
        primarySpin: state.busy ? "zuvo-spin" : "",
        submit: () => void state.save(),
      }
    : CLOSED_MODAL;
  return { open: state.open, model, rows, canSave, cancel: state.cancel };
}

const CLOSED_INPUT_NOW = 0;

export const bestSpeedsPage = definePage({
  key: "bestSpeeds",
  useState: useBestSpeedsState,
  // A closed dialog reads no clock, so it is not rebuilt every tick.
  inputs: (ctx: RegionContext, state: BestSpeedsState): BestSpeedsInput => ({
    state,
    nowMs: state.open ? ctx.nowMs : CLOSED_INPUT_NOW,
  }),
  build: buildBestSpeeds,
  screens: [],
  View: null,
});
