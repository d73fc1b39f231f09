// The day-story document as the dashboard reads it: every field read defensively, so a
// document from a newer or broken writer either parses into safe values or is refused.

export interface StoryShift {
  name: string;
  start_ms: number;
  end_ms: number;
  rolls: number;
  efficiency_pct: number | null;
}

export interface RankedMachine {
  uid: string;
  name: string;
  efficiency_pct: number | null;
  rolls: number;
}

export interface ReasonTime {
  reason: string;
  ms: number;
  count: number;
}

export interface StopTime {
  start_ms: number;
  end_ms: number;
  reason: string;
}

export interface TopReason {
  reason: string;
  count: number;
  avg_ms: number;
  floor_avg_ms: number | null;
  peak: { from_ms: number; to_ms: number; count: number } | null;
}

export interface MostStopped {
  uid: string;
  name: string;
  stop_ms: number;
  efficiency_pct: number | null;
  stops: number;
  reasons: ReasonTime[];
  times: StopTime[];
  top_reason: TopReason | null;
}

export interface RankedReason extends ReasonTime {
  machines: { name: string; ms: number }[];
}

export interface LongStop {
  uid: string;
  name: string;
  start_ms: number;
  ms: number;
  shift_name: string;
  signed_in: string | null;
}

export interface StarWorker {
  name: string;
  shift_names: string[];
  machines: string[];
  achieved_pct: number;
  signed_in_ms: number;
  repair_avg_ms: number | null;
  repair_count: number | null;
}

export interface QuickHands {
  name: string;
  avg_ms: number;
  count: number;
}

export type FocusItem =
  | { kind: "machine"; uid: string; name: string; reason: string | null; count: number; ms: number }
  | { kind: "stop"; uid: string; name: string; start_ms: number; ms: number }
  | { kind: "slow"; names: string[]; pct_below: number };

export interface DayStory {
  local_date: string;
  timezone: string;
  day_start_ms: number;
  day_end_ms: number;
  built_at_ms: number;
  first_built_at_ms: number;
  revision: number;
  stale: boolean;
  partial: boolean;
  unknown_figures: string[];
  cover: { rolls: number; usual_rolls: number | null; machines: number };
  shifts: StoryShift[];
  rolls_by_hour: number[];
  floor: {
    run_ms: number;
    stop_ms: number;
    offline_ms: number;
    unknown_ms: number;
    efficiency_pct: number | null;
  };
  machine_of_day: { ranked: RankedMachine[]; streak_days: number } | null;
  most_stopped: MostStopped | null;
  reasons: {
    ranked: RankedReason[];
    more: number;
    roll_changes: { count: number; avg_ms: number } | null;
  };
  unexplained: { count: number; ms: number; longest: LongStop[] };
  worker: {
    star: StarWorker | null;
    fastest_repairs: QuickHands | null;
    quickest_roll_changes: QuickHands | null;
  } | null;
  rolls: {
    total: number;
    cut_short: number;
    cut: { name: string; completed_ms: number; pct: number }[];
    fastest: { name: string; ms: number } | null;
    average_ms: number | null;
  };
  slow: { name: string; rpm: number; usual_rpm: number }[];
  focus: FocusItem[];
}

type Obj = Record<string, unknown>;

const LOCAL_DATE = /^\d{4}-\d{2}-\d{2}$/;

function isObj(value: unknown): value is Obj {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function obj(value: unknown): Obj {
  return isObj(value) ? value : {};
}

/** Positive numbers; anything else reads as 0. */
function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;
}

/** A number, else null (empty text too). */
function optional(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

function text(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function objects(value: unknown): Obj[] {
  return Array.isArray(value) ? value.filter(isObj) : [];
}

function texts(value: unknown, most: number): string[] {
  if (!Array.isArray(value)) return [];
  return value
    .map(text)
    .filter((entry) => entry !== "")
    .slice(0, most);
}

function reasonTime(entry: Obj): ReasonTime {
  return { reason: text(entry.reason), ms: count(entry.ms), count: count(entry.count) };
}

function quickHands(value: unknown): QuickHands | null {
  const entry = obj(value);
  const name = text(entry.name);
  return name ? { name, avg_ms: count(entry.avg_ms), count: count(entry.count) } : null;
}

function machineOfDay(value: unknown): DayStory["machine_of_day"] {
  const entry = obj(value);
  const ranked = objects(entry.ranked)
    .map((m) => ({
      uid: text(m.uid),
      name: text(m.name) || text(m.uid),
      efficiency_pct: optional(m.efficiency_pct),
      rolls: count(m.rolls),
    }))
    .filter((m) => m.uid !== "" && m.efficiency_pct !== null);
  if (ranked.length === 0) return null;
  return { ranked, streak_days: Math.max(1, Math.floor(count(entry.streak_days))) };
}

function topReason(value: unknown): TopReason | null {
  const entry = obj(value);
  const reason = text(entry.reason);
  if (!reason) return null;
  const peak = obj(entry.peak);
  const from = count(peak.from_ms);
  const to = count(peak.to_ms);
  return {
    reason,
    count: count(entry.count),
    avg_ms: count(entry.avg_ms),
    floor_avg_ms: optional(entry.floor_avg_ms),
    peak: to > from ? { from_ms: from, to_ms: to, count: count(peak.count) } : null,
  };
}

function mostStopped(value: unknown): MostStopped | null {
  const entry = obj(value);
  const uid = text(entry.uid);
  if (!uid) return null;
  return {
    uid,
    name: text(entry.name),
    stop_ms: count(entry.stop_ms),
    efficiency_pct: optional(entry.efficiency_pct),
    stops: count(entry.stops),
    reasons: objects(entry.reasons)
      .map(reasonTime)
      .filter((r) => r.reason !== ""),
    times: objects(entry.times)
      .map((t) => ({
        start_ms: count(t.start_ms),
        end_ms: count(t.end_ms),
        reason: text(t.reason),
      }))
      .filter((t) => t.end_ms > t.start_ms),
    top_reason: topReason(entry.top_reason),
  };
}

function reasons(value: unknown): DayStory["reasons"] {
  const entry = obj(value);
  const changes = obj(entry.roll_changes);
  return {
    ranked: objects(entry.ranked)
      .map((r) => ({
        ...reasonTime(r),
        machines: objects(r.machines)
          .map((m) => ({ name: text(m.name), ms: count(m.ms) }))
          .filter((m) => m.name !== ""),
      }))
      .filter((r) => r.reason !== ""),
    more: count(entry.more),
    roll_changes:
      count(changes.count) > 0
        ? { count: count(changes.count), avg_ms: count(changes.avg_ms) }
        : null,
  };
}

function unexplained(value: unknown): DayStory["unexplained"] {
  const entry = obj(value);
  return {
    count: count(entry.count),
    ms: count(entry.ms),
    longest: objects(entry.longest)
      .map((s) => {
        const signedIn = isObj(s.signed_in) ? text(s.signed_in.name) : "";
        return {
          uid: text(s.uid),
          name: text(s.name),
          start_ms: count(s.start_ms),
          ms: count(s.ms),
          shift_name: text(s.shift_name),
          signed_in: signedIn || null,
        };
      })
      .filter((s) => s.uid !== "" && s.ms > 0),
  };
}

function worker(value: unknown): DayStory["worker"] {
  if (!isObj(value)) return null;
  const star = obj(value.star);
  const name = text(star.name);
  return {
    star: name
      ? {
          name,
          shift_names: texts(star.shift_names, 6),
          machines: texts(star.machines, 12),
          achieved_pct: count(star.achieved_pct),
          signed_in_ms: count(star.signed_in_ms),
          repair_avg_ms: optional(star.repair_avg_ms),
          repair_count: optional(star.repair_count),
        }
      : null,
    fastest_repairs: quickHands(value.fastest_repairs),
    quickest_roll_changes: quickHands(value.quickest_roll_changes),
  };
}

function rolls(value: unknown): DayStory["rolls"] {
  const entry = obj(value);
  const fastest = obj(entry.fastest);
  return {
    total: count(entry.total),
    cut_short: count(entry.cut_short),
    cut: objects(entry.cut)
      .map((r) => ({ name: text(r.name), completed_ms: count(r.completed_ms), pct: count(r.pct) }))
      .filter((r) => r.name !== ""),
    fastest:
      text(fastest.name) && count(fastest.ms) > 0
        ? { name: text(fastest.name), ms: count(fastest.ms) }
        : null,
    average_ms: optional(entry.average_ms),
  };
}

function focusItem(entry: Obj): FocusItem | null {
  switch (entry.kind) {
    case "machine":
      return {
        kind: "machine",
        uid: text(entry.uid),
        name: text(entry.name),
        reason: text(entry.reason) || null,
        count: count(entry.count),
        ms: count(entry.ms),
      };
    case "stop":
      return {
        kind: "stop",
        uid: text(entry.uid),
        name: text(entry.name),
        start_ms: count(entry.start_ms),
        ms: count(entry.ms),
      };
    case "slow":
      return { kind: "slow", names: texts(entry.names, 4), pct_below: count(entry.pct_below) };
    default:
      return null;
  }
}

/** The story of one production day, or null when the document is refused. */
export function parseDayStory(data: unknown): DayStory | null {
  const d = obj(data);
  const localDate = text(d.local_date);
  const start = count(d.day_start_ms);
  const end = count(d.day_end_ms);
  if (d.version !== 1 || !LOCAL_DATE.test(localDate) || !(end > start)) return null;
  const builtAt = count(d.built_at_ms);
  const cover = obj(d.cover);
  const floor = obj(d.floor);
  return {
    local_date: localDate,
    timezone: text(d.timezone),
    day_start_ms: start,
    day_end_ms: end,
    built_at_ms: builtAt,
    first_built_at_ms: count(d.first_built_at_ms) || builtAt,
    revision: Math.max(1, Math.floor(count(d.revision))),
    stale: d.stale === true,
    partial: d.partial === true,
    unknown_figures: texts(d.unknown_figures, 50),
    cover: {
      rolls: count(cover.rolls),
      usual_rolls: optional(cover.usual_rolls),
      machines: count(cover.machines),
    },
    shifts: objects(d.shifts)
      .map((s) => ({
        name: text(s.name),
        start_ms: count(s.start_ms),
        end_ms: count(s.end_ms),
        rolls: count(s.rolls),
        efficiency_pct: optional(s.efficiency_pct),
      }))
      .filter((s) => s.end_ms > s.start_ms),
    rolls_by_hour: (Array.isArray(d.rolls_by_hour) ? d.rolls_by_hour : []).slice(0, 48).map(count),
    floor: {
      run_ms: count(floor.run_ms),
      stop_ms: count(floor.stop_ms),
      offline_ms: count(floor.offline_ms),
      unknown_ms: count(floor.unknown_ms),
      efficiency_pct: optional(floor.efficiency_pct),
    },
    machine_of_day: machineOfDay(d.machine_of_day),
    most_stopped: mostStopped(d.most_stopped),
    reasons: reasons(d.reasons),
    unexplained: unexplained(d.unexplained),
    worker: worker(d.worker),
    rolls: rolls(d.rolls),
    slow: objects(d.slow)
      .map((s) => ({ name: text(s.name), rpm: count(s.rpm), usual_rpm: count(s.usual_rpm) }))
      .filter((s) => s.name !== "" && s.usual_rpm > 0),
    focus: objects(d.focus)
      .map(focusItem)
      .filter((f): f is FocusItem => f !== null),
  };
}
