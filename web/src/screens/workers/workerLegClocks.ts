// Each day leg's run clock, read from its machine's minute history. A leg still running keeps
// a head (its rows up to a little before the last beat boundary) so that each minute only the
// rows after the head are read again; the head moves on once per beat.
import type { HistoryPoint } from "../../fleet/historyPoint";
import {
  fetchGatewayHistory,
  fetchHistoryBatched,
  fetchMachineHistory,
  type BatchAnswer,
  type HistoryReaders,
  type HistoryRequest,
} from "../../history/historyClient";
import { integrateRunClock, type RunClock } from "../../production/runClock";
import { HOUR_MS, MINUTE_MS } from "../../runtime/time";
import type { WorkerDayLeg } from "./workerDayLegs";

const LEG_READ_BACK_MS = 48 * HOUR_MS;
const LEG_MIN_READ_MS = 2 * MINUTE_MS;
const HEAD_MARGIN_MS = 2 * MINUTE_MS;
const LEG_READ_FAILED = "Could not read this machine's history";

export interface LegClock {
  id: string;
  gatewayUid: string;
  nodeId: string;
  clocks: RunClock | null;
  hasSamples: boolean;
  fromMs: number;
  toMs: number;
  /** The read range starts after the leg start. */
  clipped: boolean;
  running: boolean;
  loading: boolean;
  error: string | null;
}

/** What one leg reads at one minute. */
export interface LegRead {
  leg: WorkerDayLeg;
  fromMs: number;
  toMs: number;
  running: boolean;
  readKey: string;
  /** Running legs only. */
  headId?: string;
  headEndMs?: number;
  beatMs?: number;
  beatKey?: string;
}

/** 60 minutes when a 24th of the length so far reaches it, else 30, else 15. */
export function beatOf(lengthMs: number): number {
  const share = lengthMs / 24;
  if (share >= 60 * MINUTE_MS) return 60 * MINUTE_MS;
  if (share >= 30 * MINUTE_MS) return 30 * MINUTE_MS;
  return 15 * MINUTE_MS;
}

/** The leg's read at `clockMs`; null for a leg without a machine or under two minutes. */
export function legRead(leg: WorkerDayLeg, clockMs: number): LegRead | null {
  if (!leg.gatewayUid || !leg.nodeId) return null;
  const nowMs = Math.floor(clockMs / MINUTE_MS) * MINUTE_MS;
  const machine = `${leg.gatewayUid}|${leg.nodeId}`;
  let read: LegRead;
  if (leg.endsAtNow) {
    const toMs = Math.min(nowMs, leg.sessionEndMs);
    const beatMs = beatOf(toMs - leg.sessionStartMs);
    const boundary = Math.floor(toMs / beatMs) * beatMs;
    const fromMs = Math.max(leg.sessionStartMs, boundary - LEG_READ_BACK_MS);
    const headEndMs = Math.min(toMs, Math.max(fromMs, boundary - HEAD_MARGIN_MS));
    const headId = `${machine}|${fromMs}`;
    read = {
      leg,
      fromMs,
      toMs,
      running: true,
      readKey: `${headId}|${headEndMs}|${toMs}`,
      headId,
      headEndMs,
      beatMs,
      beatKey: `${headId}|${headEndMs}`,
    };
  } else {
    const toMs = Math.min(leg.sessionEndMs, nowMs);
    const fromMs = Math.max(leg.sessionStartMs, toMs - LEG_READ_BACK_MS);
    read = { leg, fromMs, toMs, running: false, readKey: `${machine}|${fromMs}|${toMs}` };
  }
  return read.toMs - read.fromMs < LEG_MIN_READ_MS ? null : read;
}

/** A map that forgets the least recently used entry past its limit. */
class Recent<K, V> {
  private readonly entries = new Map<K, V>();
  constructor(private readonly limit: number) {}
  get(key: K): V | undefined {
    const value = this.entries.get(key);
    if (value !== undefined) {
      this.entries.delete(key);
      this.entries.set(key, value);
    }
    return value;
  }
  set(key: K, value: V): void {
    this.entries.delete(key);
    this.entries.set(key, value);
    while (this.entries.size > this.limit)
      this.entries.delete(this.entries.keys().next().value as K);
  }
  clear(): void {
    this.entries.clear();
  }
}

interface Result {
  readKey: string;
  clocks: RunClock;
  hasSamples: boolean;
}

interface LegError {
  message: string;
  readKey: string;
  beatKey?: string;
}

interface Head {
  headEndMs: number;
  rows: HistoryPoint[];
  request: number;
}

/** One leg of a batch: what was asked, and from which head. */
export interface PendingRead {
  read: LegRead;
  request: HistoryRequest;
  head: Head | null;
  number: number;
}

export type BatchRead = (
  requests: readonly HistoryRequest[],
  onAnswer: (key: string, answer: BatchAnswer<HistoryPoint>) => void,
) => Promise<unknown>;

const CLOUD_READERS: HistoryReaders<HistoryPoint> = {
  machine: (gatewayUid, nodeId, piece) => fetchMachineHistory(gatewayUid, nodeId, piece),
  gateway: (gatewayUid, piece, nodes) => fetchGatewayHistory(gatewayUid, piece, nodes),
  tsOf: (row) => row.ts,
};

const LEG_READ_CONCURRENCY = 4;

/** The batched history reader over the given readers, four reads at a time. */
export function batchedLegReader(readers: HistoryReaders<HistoryPoint> = CLOUD_READERS): BatchRead {
  return (requests, onAnswer) =>
    fetchHistoryBatched(requests, readers, { concurrency: LEG_READ_CONCURRENCY, onAnswer });
}

const messageOf = (error: unknown) =>
  error instanceof Error && error.message ? error.message : LEG_READ_FAILED;

function clockOver(rows: readonly HistoryPoint[], fromMs: number, toMs: number): Result["clocks"] {
  const inside = rows.filter((row) => row.ts >= fromMs && row.ts <= toMs);
  return integrateRunClock(inside, { windowStartMs: fromMs, windowEndMs: toMs });
}

/** The caches behind the leg clocks of one factory. */
export class LegClockStore {
  private readonly results = new Recent<string, Result>(60);
  private readonly errors = new Recent<string, LegError>(60);
  private readonly heads = new Recent<string, Head>(16);
  /** The newest request number of each running leg's head id. */
  private readonly newest = new Map<string, number>();
  private requests = 0;
  /** Read keys of a batch still out, so a tick does not ask for them twice. */
  private readonly out = new Set<string>();

  /** A new opening: errors may clear up, and answers still out will be dropped. */
  reopen(): void {
    this.errors.clear();
    this.out.clear();
  }

  private resultOf(read: LegRead): Result | undefined {
    const found = this.results.get(read.headId ?? read.readKey);
    return found && found.readKey === read.readKey ? found : undefined;
  }

  private usableHead(read: LegRead): Head | null {
    if (!read.running) return null;
    const head = this.heads.get(read.headId!);
    if (!head || !(head.headEndMs < read.toMs)) return null;
    if (head.headEndMs >= read.headEndMs!) return head;
    const beat = this.errors.get(`${read.headId}|beat`);
    const lastBeatFailed = beat !== undefined && beat.beatKey === read.beatKey;
    return lastBeatFailed && head.headEndMs >= read.headEndMs! - read.beatMs! ? head : null;
  }

  /** The error shown for the leg's read, or null. */
  errorOf(read: LegRead): string | null {
    if (!read.running) return this.errors.get(read.readKey)?.message ?? null;
    const tail = this.errors.get(`${read.headId}|tail`);
    if (tail && tail.readKey === read.readKey) return tail.message;
    const beat = this.errors.get(`${read.headId}|beat`);
    if (beat && beat.beatKey === read.beatKey)
      if (beat.readKey === read.readKey || this.usableHead(read) === null) return beat.message;
    return null;
  }

  /** The legs to read now: those with neither a result nor an error. */
  pending(reads: readonly LegRead[]): PendingRead[] {
    return reads
      .filter(
        (read) =>
          !this.out.has(read.readKey) && !this.resultOf(read) && this.errorOf(read) === null,
      )
      .map((read) => {
        const head = this.usableHead(read);
        this.out.add(read.readKey);
        this.requests += 1;
        if (read.headId) this.newest.set(read.headId, this.requests);
        return {
          read,
          head,
          number: this.requests,
          request: {
            key: read.readKey,
            gatewayUid: read.leg.gatewayUid,
            slaveUid: read.leg.nodeId,
            startMs: head ? head.headEndMs + 1 : read.fromMs,
            endMs: read.toMs,
          },
        };
      });
  }

  answer(item: PendingRead, answer: BatchAnswer<HistoryPoint>): void {
    const { read, head, number } = item;
    this.out.delete(read.readKey);
    if (!("rows" in answer)) {
      const message = messageOf(answer.error);
      if (!read.running) this.errors.set(read.readKey, { message, readKey: read.readKey });
      else if (head) this.errors.set(`${read.headId}|tail`, { message, readKey: read.readKey });
      else
        this.errors.set(`${read.headId}|beat`, {
          message,
          readKey: read.readKey,
          beatKey: read.beatKey,
        });
      return;
    }
    const rows = head ? [...head.rows, ...answer.rows] : answer.rows;
    if (read.running && !head) {
      const held = this.heads.get(read.headId!);
      const newer =
        held &&
        (held.headEndMs > read.headEndMs! ||
          (held.headEndMs === read.headEndMs && held.request > number));
      if (!newer)
        this.heads.set(read.headId!, {
          headEndMs: read.headEndMs!,
          rows: rows.filter((row) => row.ts <= read.headEndMs!),
          request: number,
        });
    }
    if (read.running && (this.newest.get(read.headId!) ?? 0) > number) return;
    this.results.set(read.headId ?? read.readKey, {
      readKey: read.readKey,
      clocks: clockOver(rows, read.fromMs, read.toMs),
      hasSamples: rows.length > 0,
    });
  }

  /** The leg's clock as far as it is known; a running leg keeps its last minute's while it reads. */
  clockOf(leg: WorkerDayLeg, read: LegRead | null): LegClock {
    const base = {
      id: leg.id,
      gatewayUid: leg.gatewayUid,
      nodeId: leg.nodeId,
      running: leg.endsAtNow === true,
    };
    if (!read)
      return {
        ...base,
        clocks: null,
        hasSamples: false,
        fromMs: leg.sessionStartMs,
        toMs: leg.sessionEndMs,
        clipped: false,
        loading: false,
        error: null,
      };
    const result = this.resultOf(read);
    const error = result ? null : this.errorOf(read);
    const stale = error === null && read.headId !== undefined;
    const shown = result ?? (stale ? this.results.get(read.headId!) : undefined);
    return {
      ...base,
      clocks: shown?.clocks ?? null,
      hasSamples: shown?.hasSamples ?? false,
      fromMs: read.fromMs,
      toMs: read.toMs,
      clipped: read.fromMs > leg.sessionStartMs,
      loading: !result && error === null,
      error,
    };
  }
}
