// The three figure tiles of a worker's sign-ins: fault resolve and roll-cut averages and the
// No Reason time, from the cloud's answers or else each sign-in's own checked figures.
import { durationText } from "../../fleet/faultIntervals";
import type { FiguresAnswer } from "../../workers/useWorkerShiftMetrics";
import {
  matchSessionMetrics,
  type FigureCount,
  type WorkerSession,
  type WorkerSessionMetrics,
} from "../../workers/workerSession";

export interface FigureTile {
  label: string;
  value: string;
  tip: string;
  /** Drawn as a skeleton. */
  loading: boolean;
}

export interface SessionFigures {
  tiles: FigureTile[];
  /** The figures found, one per sign-in that has them. */
  figures: WorkerSessionMetrics[];
  anyLoading: boolean;
}

const LEAD =
  "Only this worker's sign-in periods, across the machines they operated. Offline time is not guessed.";
const NO_RECORDS_AFTER_ERROR =
  "The cloud could not be reached. Saved figures remain visible when available.";
const NO_RECORDS = "No supported records are available for this sign-in yet.";
const UNKNOWN_NOT_INCLUDED =
  "The time supported by records received so far; unknown time is not included. ";
const NOT_PROOF = "Unexplained stopped time is not proof of a worker doing anything wrong.";

interface CountBlock {
  label: string;
  key: "fault" | "roll_cut";
  singular: string;
  plural: string;
  noneDone: string;
  noneAtAll: string;
}

const BLOCKS: readonly CountBlock[] = [
  {
    label: "AVG FAULT RESOLVE TIME",
    key: "fault",
    singular: "fault",
    plural: "faults",
    noneDone: "None cleared",
    noneAtAll: "No faults",
  },
  {
    label: "AVG ROLL CUT TIME",
    key: "roll_cut",
    singular: "roll cut",
    plural: "roll cuts",
    noneDone: "None cut",
    noneAtAll: "No rolls",
  },
];

/** Zero shows as a zero of the given unit, where the duration words would round it up. */
const durationOrZero = (ms: number, zero: string) => (ms === 0 ? zero : durationText(ms));

function figuresOf(
  session: WorkerSession,
  answers: ReadonlyMap<string, FiguresAnswer>,
): WorkerSessionMetrics | undefined {
  return answers.get(session.id)?.metrics ?? matchSessionMetrics(session, session.service_metrics);
}

function sumCounts(figures: readonly WorkerSessionMetrics[], key: CountBlock["key"]): FigureCount {
  const sum: FigureCount = { count: 0, excluded_count: 0, total_ms: 0 };
  for (const f of figures) {
    sum.count += f[key].count;
    sum.excluded_count += f[key].excluded_count;
    sum.total_ms += f[key].total_ms;
  }
  return sum;
}

export function sessionFigureTiles(
  sessions: readonly WorkerSession[],
  answers: ReadonlyMap<string, FiguresAnswer>,
): SessionFigures {
  const found = sessions.map((s) => figuresOf(s, answers));
  const figures = found.filter((f): f is WorkerSessionMetrics => f !== undefined);
  const shown = sessions.map((s) => answers.get(s.id));
  const anyLoading = shown.some((a) => a?.loading === true);
  const anyError = shown.some((a) => a !== undefined && a.error !== null);
  const placeholder =
    sessions.length === 0
      ? "No sign-in"
      : anyLoading
        ? "Loading"
        : anyError
          ? "Unavailable"
          : "No records";
  const incomplete = found.length > figures.length || figures.some((f) => f.partial);
  const hasRecords = figures.some((f) => f.has_records);
  const noRecordsTip = anyError ? NO_RECORDS_AFTER_ERROR : NO_RECORDS;
  const loading = figures.length === 0 && anyLoading && !anyError;

  const tiles: FigureTile[] = BLOCKS.map((block) => {
    const sum = sumCounts(figures, block.key);
    if (sum.count > 0)
      return {
        label: block.label,
        value: durationOrZero(sum.total_ms / sum.count, "0 sec"),
        tip: `${LEAD} Average of ${sum.count} completed ${block.plural} recorded by the cloud. Unfinished, inherited or unknown-duration events are excluded.`,
        loading,
      };
    if (hasRecords)
      return {
        label: block.label,
        value: sum.excluded_count > 0 || incomplete ? block.noneDone : block.noneAtAll,
        tip: `${LEAD} No completed ${block.singular} with a known duration belongs wholly to this sign-in period yet.`,
        loading,
      };
    return { label: block.label, value: placeholder, tip: noRecordsTip, loading };
  });

  const valued = figures.filter((f) => f.no_reason_ms !== null);
  if (valued.length === 0) {
    tiles.push({ label: "TOTAL NO REASON TIME", value: placeholder, tip: noRecordsTip, loading });
  } else {
    const total = valued.reduce((sum, f) => sum + (f.no_reason_ms ?? 0), 0);
    const partly = incomplete || valued.length < sessions.length;
    tiles.push({
      label: "TOTAL NO REASON TIME",
      value: durationOrZero(total, "0 min") + (partly ? " recorded" : ""),
      tip: `${LEAD} ${incomplete ? UNKNOWN_NOT_INCLUDED : ""}${NOT_PROOF}`,
      loading,
    });
  }
  return { tiles, figures, anyLoading };
}
