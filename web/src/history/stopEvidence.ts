// How far each stop-breakdown figure can be trusted, and the calculation stamp.
import { isRecord } from "../runtime/records";

export type FigureKind =
  "recorded" | "estimated" | "mixed" | "subtotal" | "at_least" | "unavailable" | "legacy";

export const FIGURE_LABELS: Record<FigureKind, string> = {
  recorded: "Recorded",
  estimated: "Estimated",
  mixed: "Machine and minute readings",
  subtotal: "Time accounted for",
  at_least: "Count so far",
  unavailable: "Unavailable",
  legacy: "Available readings",
};

export interface StopTimeFigure {
  kind: FigureKind;
  totalMs: number | null;
  knownMs: number | null;
  recordedMs: number | null;
  estimatedMs: number | null;
  unknownIntervalCount: number;
  label: string;
  reasonCodes: string[];
}

export interface CountFigure {
  kind: FigureKind;
  value: number | null;
  observedCount: number | null;
  label: string;
  reasonCodes: string[];
}

export interface StopEvidence {
  stop: StopTimeFigure;
  stops: CountFigure;
  rolls: {
    completions: CountFigure;
    classified: CountFigure;
    timed: CountFigure;
    detailRowsAvailable: number;
    inProgress: "yes" | "no" | "unknown";
    comparison: "differs" | "agrees" | "unknown";
  };
  evidenceSchema: number | null;
  calculationVersion: string;
  sourceRevision: string;
}

export function finiteAtLeastZero(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : null;
}

export function safeCount(value: unknown): number | null {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= 0 ? value : null;
}

export function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function reasonCodesOf(figure: unknown): string[] {
  const codes = isRecord(figure) && Array.isArray(figure.reason_codes) ? figure.reason_codes : [];
  return [
    ...new Set(codes.filter((code): code is string => typeof code === "string" && code !== "")),
  ];
}

function stopFigure(
  kind: FigureKind,
  fields: Partial<StopTimeFigure>,
  reasonCodes: string[],
): StopTimeFigure {
  return {
    kind,
    totalMs: null,
    knownMs: null,
    recordedMs: null,
    estimatedMs: null,
    unknownIntervalCount: 0,
    ...fields,
    label: FIGURE_LABELS[kind],
    reasonCodes,
  };
}

function countFigure(
  kind: FigureKind,
  value: number | null,
  observedCount: number | null,
  reasonCodes: string[],
): CountFigure {
  return { kind, value, observedCount, label: FIGURE_LABELS[kind], reasonCodes };
}

function supportOf(
  figure: Record<string, unknown>,
): { recorded: boolean; estimated: boolean } | null {
  const support = figure.support;
  if (
    !isRecord(support) ||
    typeof support.recorded !== "boolean" ||
    typeof support.estimated !== "boolean"
  )
    return null;
  return { recorded: support.recorded, estimated: support.estimated };
}

export function isVersionedSchema(schema: number | null): boolean {
  return schema === 2 || schema === 3;
}

export function parseStopTimeFigure(raw: unknown, versioned: boolean): StopTimeFigure {
  const codes = reasonCodesOf(raw);
  const unavailable = stopFigure("unavailable", {}, codes);
  if (!versioned) {
    const total = isRecord(raw) ? finiteAtLeastZero(raw.total_ms) : null;
    return total === null
      ? unavailable
      : stopFigure("legacy", { totalMs: total, knownMs: total }, codes);
  }
  if (!isRecord(raw)) return unavailable;
  const support = supportOf(raw);
  const quality = raw.quality;
  if (!support || (quality !== "exact" && quality !== "estimated" && quality !== "mixed"))
    return unavailable;
  const unknownPortion = raw.has_unknown_portion === true;
  const recordedMs = finiteAtLeastZero(raw.recorded_ms);
  const estimatedMs = finiteAtLeastZero(raw.estimated_ms);
  const totalMs = finiteAtLeastZero(raw.total_ms);
  const intervals = safeCount(raw.unknown_interval_count) ?? 0;
  const supported = support.recorded || support.estimated;
  const qualitySupported =
    quality === "mixed" ? supported : quality === "exact" ? support.recorded : support.estimated;
  if (!qualitySupported) return unavailable;
  if (supported && (recordedMs === null || estimatedMs === null)) return unavailable;
  if (supported && totalMs === null && !unknownPortion) return unavailable;
  if (
    recordedMs !== null &&
    estimatedMs !== null &&
    totalMs !== null &&
    recordedMs + estimatedMs !== totalMs
  )
    return unavailable;
  if (!supported) return unavailable;
  const parts = { recordedMs, estimatedMs };
  if (unknownPortion || totalMs === null) {
    return stopFigure(
      "subtotal",
      {
        ...parts,
        knownMs: (recordedMs ?? 0) + (estimatedMs ?? 0),
        unknownIntervalCount: Math.max(1, intervals),
      },
      codes,
    );
  }
  const withTotal = { ...parts, totalMs, knownMs: totalMs, unknownIntervalCount: intervals };
  if (
    quality === "mixed" ||
    (support.recorded && support.estimated) ||
    (quality === "exact" && codes.includes("contradicted"))
  ) {
    return stopFigure("mixed", withTotal, codes);
  }
  return stopFigure(support.estimated ? "estimated" : "recorded", withTotal, codes);
}

export function parseCountFigure(raw: unknown, versioned: boolean): CountFigure {
  const codes = reasonCodesOf(raw);
  const unavailable = countFigure("unavailable", null, null, codes);
  if (!versioned) {
    const value = isRecord(raw) ? safeCount(raw.value) : null;
    if (value === null || !isRecord(raw)) return unavailable;
    return countFigure("legacy", value, safeCount(raw.observed_count) ?? value, codes);
  }
  if (!isRecord(raw)) return unavailable;
  const support = supportOf(raw);
  const quality = raw.quality;
  const observed = safeCount(raw.observed_count);
  const value = safeCount(raw.value);
  if (
    (quality !== "exact" && quality !== "estimated" && quality !== "mixed") ||
    !support ||
    observed === null ||
    typeof raw.is_lower_bound !== "boolean" ||
    value === null
  ) {
    return unavailable;
  }
  if (raw.is_lower_bound) {
    return value >= 1 && quality === "mixed" && support.recorded
      ? countFigure("at_least", value, observed, codes)
      : unavailable;
  }
  if (quality === "mixed" || (support.recorded && support.estimated))
    return countFigure("mixed", value, observed, codes);
  if (quality === "estimated" && support.estimated && !support.recorded)
    return countFigure("estimated", value, observed, codes);
  if (quality === "exact" && support.recorded && !support.estimated)
    return countFigure("recorded", value, observed, codes);
  return unavailable;
}

function countFromTotalStops(answer: Record<string, unknown>): CountFigure {
  return parseCountFigure({ value: answer.total_stops }, false);
}

export function parseStopEvidence(answer: unknown): StopEvidence {
  const body = isRecord(answer) ? answer : {};
  const evidence = isRecord(body.evidence) ? body.evidence : {};
  const rolls = isRecord(evidence.rolls) ? evidence.rolls : {};
  const evidenceSchema = safeCount(body.evidence_schema);
  const versioned = isVersionedSchema(evidenceSchema);
  const answerRolls = Array.isArray(body.rolls) ? body.rolls : [];
  return {
    stop: parseStopTimeFigure(evidence.stop_ms, versioned),
    stops:
      !versioned || evidence.stop_count === undefined
        ? countFromTotalStops(body)
        : parseCountFigure(evidence.stop_count, versioned),
    rolls: {
      completions: parseCountFigure(rolls.completions, versioned),
      classified: parseCountFigure(rolls.classified, versioned),
      timed: parseCountFigure(rolls.timed, versioned),
      detailRowsAvailable: answerRolls.filter(
        (roll) => isRecord(roll) && finiteAtLeastZero(roll.completed_ms) !== null,
      ).length,
      inProgress:
        rolls.in_progress === true ? "yes" : rolls.in_progress_known === true ? "no" : "unknown",
      comparison:
        rolls.comparison_known === true
          ? rolls.disagrees === true
            ? "differs"
            : "agrees"
          : "unknown",
    },
    evidenceSchema,
    calculationVersion: textOf(body.calculation_version),
    sourceRevision: textOf(body.source_revision),
  };
}

export interface CalculationStamp {
  calculationVersion: string;
  evidenceSchema: number | null;
}

export const EMPTY_STAMP: CalculationStamp = { calculationVersion: "", evidenceSchema: null };

export function calculationStamp(breakdown: {
  calculationVersion: string;
  evidence: { evidenceSchema: number | null };
}): CalculationStamp {
  return {
    calculationVersion: breakdown.calculationVersion,
    evidenceSchema: breakdown.evidence.evidenceSchema,
  };
}

export function isEmptyStamp(stamp: CalculationStamp): boolean {
  return stamp.calculationVersion === "" && stamp.evidenceSchema === null;
}

export function sameStamp(a: CalculationStamp, b: CalculationStamp): boolean {
  return a.calculationVersion === b.calculationVersion && a.evidenceSchema === b.evidenceSchema;
}

export function latchDecision(input: {
  requestToken: number;
  latchToken: number;
  response: CalculationStamp;
  active: CalculationStamp;
}): "keep" | "reject" | "adopt" {
  if (isEmptyStamp(input.response) || sameStamp(input.response, input.active)) return "keep";
  return input.latchToken > input.requestToken ? "reject" : "adopt";
}

export function answerMatchesRequest(input: {
  requestedStartMs: number | null;
  requestedEndMs: number | null;
  answerRequestedStartMs: number | null;
  answerRequestedEndMs: number | null;
}): boolean {
  const differs = (asked: number | null, answered: number | null) =>
    typeof asked === "number" &&
    Number.isFinite(asked) &&
    typeof answered === "number" &&
    Number.isFinite(answered) &&
    Math.floor(asked) !== Math.floor(answered);
  return (
    !differs(input.requestedStartMs, input.answerRequestedStartMs) &&
    !differs(input.requestedEndMs, input.answerRequestedEndMs)
  );
}
