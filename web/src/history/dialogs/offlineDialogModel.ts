// The offline dialog of a machine window: each period the machine or its gateway was silent,
// from the window's offline gaps and the machine's link now.
import { durationText } from "../../fleet/faultIntervals";
import {
  isLinkOffline,
  linkHeadline,
  offlineSinceText,
  type LinkState,
} from "../../fleet/linkState";
import { formatDurationHms } from "../../production/durationTexts";
import type { OfflineGap } from "../../production/runClock";
import { formatDate, formatTimeSeconds, MISSING } from "../../runtime/format";
import {
  dialogFrame,
  ofTheShift,
  RECORDS_FAILED_TEXT,
  type HistoryDialogContext,
  type LedgerTile,
} from "./historyDialogContext";
import { noRecordsLine, type ReasonDialogModel, type RecordRow } from "./reasonDialogParts";

export interface OfflineSource {
  /** The window's offline gaps; null before the history allows them. */
  periods: readonly OfflineGap[] | null;
  historyReady: boolean;
  historyFailed: boolean;
  loading: boolean;
  error: string | null;
  link: LinkState | null;
}

type Standing = "loading" | "failed" | "none" | "known";

function standingOf(source: OfflineSource): Standing {
  if (source.periods !== null) return "known";
  if (source.historyReady) return "none";
  if (source.historyFailed || (!source.loading && source.error !== null)) return "failed";
  return "loading";
}

function statusOf(link: LinkState | null): [string, string] {
  if (!link) return [MISSING, "var(--ink3)"];
  if (!link.isDown) return ["Online", "var(--run)"];
  return [linkHeadline(link), isLinkOffline(link) ? "var(--off)" : "var(--ink2)"];
}

function periodRow(
  period: OfflineGap,
  index: number,
  context: HistoryDialogContext,
  link: LinkState | null,
): RecordRow {
  const reachesEnd = period.toWindowEnd || period.endMs >= context.windowEndMs;
  const stillOffline = context.live && link?.isDown === true && reachesEnd;
  const endedWithShift = !context.live && reachesEnd;
  return {
    n: String(index + 1),
    recordKey: `offline:${period.startMs}`,
    at: formatTimeSeconds(period.startMs),
    date: period.fromWindowStart ? "Shift changed" : formatDate(period.startMs),
    onsetWord: period.fromWindowStart ? "ALREADY OFFLINE" : "WENT OFFLINE",
    res: context.live && reachesEnd ? "Now" : formatTimeSeconds(period.endMs),
    resDate: !reachesEnd
      ? formatDate(period.endMs)
      : stillOffline
        ? ""
        : context.live
          ? "Online again"
          : "Shift changed",
    resolveWord: stillOffline ? "STILL OFFLINE" : endedWithShift ? "SHIFT ENDED" : "BACK ONLINE",
    resolveInk: stillOffline
      ? link && isLinkOffline(link)
        ? "var(--off)"
        : "var(--ink2)"
      : endedWithShift
        ? "var(--stop)"
        : "var(--run)",
    durLabel: durationText(period.endMs - period.startMs),
    sourceMark: "",
    sourceTitle:
      stillOffline && link
        ? `${linkHeadline(link)}. ${link.detail.trim()}`
        : "Machine or gateway offline.",
    keepSourceNote: true,
  };
}

export function offlineDialogModel(
  context: HistoryDialogContext,
  source: OfflineSource,
): ReasonDialogModel {
  const standing = standingOf(source);
  const periods = [...(source.periods ?? [])].sort((a, b) => b.startMs - a.startMs);
  const rows = periods.map((period, index) => periodRow(period, index, context, source.link));
  const known = standing === "known";
  const totalMs = periods.reduce((sum, period) => sum + (period.endMs - period.startMs), 0);
  const longestMs = periods.reduce(
    (most, period) => Math.max(most, period.endMs - period.startMs),
    0,
  );
  const shift = ofTheShift(context.tab);
  const ledger: LedgerTile[] = [
    {
      label: "OFFLINE PERIODS",
      value: known ? String(periods.length) : MISSING,
      sub: `in ${shift}`,
      ink: "var(--ink)",
    },
    {
      label: "OFFLINE TIME",
      value: known ? formatDurationHms(totalMs) : MISSING,
      sub: `sum of ${shift}`,
      ink: "var(--ink)",
    },
  ];
  if (!known || periods.length > 0)
    ledger.push({
      label: "LONGEST",
      value: known ? formatDurationHms(longestMs) : MISSING,
      sub: "one period",
      ink: "var(--ink2)",
    });
  const still = rows.some((row) => row.resolveWord === "STILL OFFLINE");
  const count = `${periods.length} OFFLINE PERIOD${periods.length === 1 ? "" : "S"}`;
  const dayHeader = {
    loading: "LOADING…",
    failed: "COULD NOT LOAD",
    none: "OFFLINE PERIODS",
    known: still ? `${count} · STILL OFFLINE` : count,
  }[standing];
  const link = source.link;
  const noDataLine =
    context.live && link?.isDown
      ? offlineSinceText(link, formatDurationHms, context.nowMs)
      : noRecordsLine(context);
  const [statusWord, statusInk] = statusOf(link);
  return {
    ...dialogFrame(context, "offline", "OFFLINE", "Offline"),
    kind: "reason",
    isReason: true,
    isStandardReason: true,
    isWorkerPresence: false,
    statusWord,
    statusInk,
    ledger,
    dayHeader,
    countLine:
      standing === "loading" ? "Loading…" : standing === "failed" ? RECORDS_FAILED_TEXT : "",
    emptyLine:
      rows.length > 0 || standing === "loading" || standing === "failed"
        ? ""
        : standing === "none"
          ? noDataLine
          : `No offline time in ${shift}`,
    rows,
  };
}
