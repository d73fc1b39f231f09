// Minute history reads: one machine, one gateway split per panel, and the batched reader.
import { endpointUrl } from "../runtime/cloudConfig";
import { authorizedFetch, readReplyBody, replyFailed } from "../runtime/httpClient";
import { toHistoryPoints, type HistoryPoint } from "../fleet/historyPoint";
import { isRecord } from "../runtime/records";
import { HOUR_MS } from "../runtime/time";

export const HISTORY_TRUNCATED_TEXT =
  "There are more readings in this range than can be included. Choose a shorter range for complete figures.";

export class HistoryReadError extends Error {
  constructor(
    message: string,
    readonly code?: string,
  ) {
    super(message);
    this.name = "HistoryReadError";
  }
}

export interface HistoryPiece {
  startMs: number;
  endMs: number;
}

export interface HistoryReadOptions {
  tier?: "hourly";
  machineId?: string;
  signal?: AbortSignal;
}

/** Whether the server honours a machine list on the per-gateway read; learnt from its answers. */
export let gatewayHistoryHonoursSlaveList = false;

export function resetGatewayHistoryLearning(): void {
  gatewayHistoryHonoursSlaveList = false;
}

function isoOf(ms: number): string {
  return new Date(ms).toISOString();
}

async function readHistoryAnswer(
  query: [string, string][],
  signal?: AbortSignal,
): Promise<Record<string, unknown>> {
  const url = `${endpointUrl("getHistory")}?${new URLSearchParams(query).toString()}`;
  const response = await authorizedFetch(url, { method: "GET", signal });
  const body = await readReplyBody(response);
  if (replyFailed(response, body)) {
    throw new HistoryReadError(
      typeof body.error === "string" && body.error !== ""
        ? body.error
        : `Could not load history (${response.status})`,
    );
  }
  return body;
}

function rowsOf(body: Record<string, unknown>): unknown {
  return body.data ?? body.history ?? [];
}

export async function fetchMachineHistory(
  gatewayUid: string,
  slaveUid: string,
  piece: HistoryPiece,
  options: HistoryReadOptions = {},
): Promise<HistoryPoint[]> {
  const query: [string, string][] = [
    ["gateway_uid", gatewayUid],
    ["slave_uid", slaveUid],
    ["start_time", isoOf(piece.startMs)],
    ["end_time", isoOf(piece.endMs)],
  ];
  if (options.tier) query.push(["tier", options.tier]);
  if (options.machineId) query.push(["machine_id", options.machineId]);
  const body = await readHistoryAnswer(query, options.signal);
  if (body.truncated === true)
    throw new HistoryReadError(HISTORY_TRUNCATED_TEXT, "HISTORY_TRUNCATED");
  const rows = rowsOf(body);
  return toHistoryPoints(Array.isArray(rows) ? rows : []);
}

/** Rows per node, an empty map for no rows, or null when the server has no per-gateway form. */
export async function fetchGatewayHistory(
  gatewayUid: string,
  piece: HistoryPiece,
  slaveUids: readonly string[] = [],
  options: Omit<HistoryReadOptions, "machineId"> = {},
): Promise<Map<string, HistoryPoint[]> | null> {
  const named = [...new Set(slaveUids.filter((uid) => uid !== ""))];
  const query: [string, string][] = [
    ["gateway_uid", gatewayUid],
    ["start_time", isoOf(piece.startMs)],
    ["end_time", isoOf(piece.endMs)],
    ["per_slave", "1"],
  ];
  if (named.length > 0) query.push(["slave_uids", named.join(",")]);
  if (options.tier) query.push(["tier", options.tier]);
  const body = await readHistoryAnswer(query, options.signal);
  if (body.truncated === true) throw new HistoryReadError(HISTORY_TRUNCATED_TEXT);
  const rows = rowsOf(body);
  if (!Array.isArray(rows)) return null;
  if (rows.length === 0) return new Map();
  const byNode = new Map<string, unknown[]>();
  let split = false;
  for (const row of rows) {
    if (!isRecord(row) || !isRecord(row.per_slave)) continue;
    split = true;
    for (const [node, nodeRow] of Object.entries(row.per_slave)) {
      byNode.set(node, [...(byNode.get(node) ?? []), nodeRow]);
    }
  }
  if (!split) return null;
  gatewayHistoryHonoursSlaveList = body.slave_uids !== undefined;
  return new Map([...byNode].map(([node, nodeRows]) => [node, toHistoryPoints(nodeRows)]));
}

/** Inclusive pieces of at most `maxMs`; none for an empty or unbounded window. */
export function splitReadWindow(startMs: number, endMs: number, maxMs: number): HistoryPiece[] {
  if (!Number.isFinite(startMs) || !Number.isFinite(endMs) || endMs <= startMs) return [];
  const span = endMs - startMs;
  const count = Math.max(1, Math.ceil(span / maxMs));
  return Array.from({ length: count }, (_, i) => ({
    startMs: startMs + Math.round((span * i) / count),
    endMs: i === count - 1 ? endMs : startMs + Math.round((span * (i + 1)) / count) - 1,
  }));
}

const HOLD_BACK_MARGIN_MS = 60_000;

/**
 * Where a re-read of a live window starts so that it covers `fromMs`: whole hours plus a
 * minute back from the window end, never before the window start.
 */
export function holdBackStart(fromMs: number, windowEndMs: number, windowStartMs: number): number {
  const hours = Math.max(0, Math.ceil((windowEndMs - fromMs) / HOUR_MS));
  return Math.min(
    windowEndMs,
    Math.max(windowStartMs, windowEndMs - hours * HOUR_MS - HOLD_BACK_MARGIN_MS),
  );
}

export async function readInPieces<T>(
  startMs: number,
  endMs: number,
  maxMs: number,
  read: (piece: HistoryPiece) => Promise<T[]>,
): Promise<T[]> {
  const rows: T[] = [];
  for (const piece of splitReadWindow(startMs, endMs, maxMs)) rows.push(...(await read(piece)));
  return rows;
}

export interface HistoryRequest {
  key: string;
  gatewayUid: string;
  slaveUid: string;
  startMs: number;
  endMs: number;
}

export interface SharedRead {
  gatewayUid: string;
  startMs: number;
  endMs: number;
  requests: HistoryRequest[];
}

export interface ReadPlan {
  shared: SharedRead[];
  alone: HistoryRequest[];
}

function readableTogether(request: HistoryRequest): boolean {
  return (
    request.gatewayUid !== "" &&
    request.slaveUid !== "" &&
    Number.isFinite(request.startMs) &&
    Number.isFinite(request.endMs) &&
    request.endMs > request.startMs
  );
}

/** Overlapping windows of one gateway are read once when that saves enough reading. */
export function planSharedReads(
  requests: readonly HistoryRequest[],
  namedMachines: boolean,
): ReadPlan {
  const plan: ReadPlan = {
    shared: [],
    alone: requests.filter((request) => !readableTogether(request)),
  };
  const byGateway = new Map<string, HistoryRequest[]>();
  for (const request of requests.filter(readableTogether)) {
    byGateway.set(request.gatewayUid, [...(byGateway.get(request.gatewayUid) ?? []), request]);
  }
  const close = (cluster: HistoryRequest[]) => {
    const startMs = cluster[0].startMs;
    const endMs = Math.max(...cluster.map((request) => request.endMs));
    const machines = new Set(cluster.map((request) => request.slaveUid)).size;
    const summed = cluster.reduce((sum, request) => sum + (request.endMs - request.startMs), 0);
    const window = endMs - startMs;
    const worth =
      machines >= 2 &&
      (summed >= 2 * window || (namedMachines && 2 * summed >= (machines + 1) * window));
    if (worth)
      plan.shared.push({ gatewayUid: cluster[0].gatewayUid, startMs, endMs, requests: cluster });
    else plan.alone.push(...cluster);
  };
  for (const list of byGateway.values()) {
    list.sort(
      (a, b) =>
        a.startMs - b.startMs || a.endMs - b.endMs || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0),
    );
    let cluster: HistoryRequest[] = [];
    let latestEnd = -Infinity;
    for (const request of list) {
      if (cluster.length > 0 && request.startMs > latestEnd) {
        close(cluster);
        cluster = [];
        latestEnd = -Infinity;
      }
      cluster.push(request);
      latestEnd = Math.max(latestEnd, request.endMs);
    }
    if (cluster.length > 0) close(cluster);
  }
  return plan;
}

export type BatchAnswer<Row> = { rows: Row[] } | { error: unknown };

export interface HistoryReaders<Row> {
  machine: (gatewayUid: string, slaveUid: string, piece: HistoryPiece) => Promise<Row[]>;
  gateway: (
    gatewayUid: string,
    piece: HistoryPiece,
    slaveUids: string[],
  ) => Promise<Map<string, Row[]> | null>;
  tsOf: (row: Row) => number;
}

export interface BatchOptions<Row> {
  maxPieceMs?: number;
  shouldStop?: () => boolean;
  onAnswer?: (key: string, answer: BatchAnswer<Row>) => void;
  namedMachines?: boolean;
  concurrency?: number;
}

const DEFAULT_PIECE_MS = 12 * 60 * 60 * 1000;

/** Serves many machine windows with as few reads as possible; one request's failure never throws. */
export async function fetchHistoryBatched<Row>(
  requests: readonly HistoryRequest[],
  readers: HistoryReaders<Row>,
  options: BatchOptions<Row> = {},
): Promise<Map<string, BatchAnswer<Row>>> {
  const maxPieceMs = options.maxPieceMs ?? DEFAULT_PIECE_MS;
  const answers = new Map<string, BatchAnswer<Row>>();
  const answer = (key: string, result: BatchAnswer<Row>) => {
    answers.set(key, result);
    options.onAnswer?.(key, result);
  };
  let sharedAllowed = true;

  const readAlone = async (request: HistoryRequest) => {
    try {
      const rows = await readInPieces(request.startMs, request.endMs, maxPieceMs, (piece) =>
        readers.machine(request.gatewayUid, request.slaveUid, piece),
      );
      answer(request.key, { rows });
    } catch (error) {
      answer(request.key, { error });
    }
  };

  const readShared = async (shared: SharedRead) => {
    if (!sharedAllowed) {
      for (const request of shared.requests) await readAlone(request);
      return;
    }
    const nodes = [...new Set(shared.requests.map((request) => request.slaveUid))];
    const gathered = new Map(shared.requests.map((request) => [request.key, [] as Row[]]));
    for (const piece of splitReadWindow(shared.startMs, shared.endMs, maxPieceMs)) {
      let byNode: Map<string, Row[]> | null;
      try {
        byNode = await readers.gateway(shared.gatewayUid, piece, nodes);
      } catch (error) {
        for (const request of shared.requests) {
          answer(
            request.key,
            request.endMs < piece.startMs ? { rows: gathered.get(request.key) ?? [] } : { error },
          );
        }
        return;
      }
      if (byNode === null) {
        sharedAllowed = false;
        for (const request of shared.requests) await readAlone(request);
        return;
      }
      for (const request of shared.requests) {
        const from = Math.max(request.startMs, piece.startMs);
        const to = Math.min(request.endMs, piece.endMs);
        const rows = (byNode.get(request.slaveUid) ?? []).filter((row) => {
          const at = readers.tsOf(row);
          return at >= from && at <= to;
        });
        gathered.get(request.key)?.push(...rows);
      }
    }
    for (const request of shared.requests)
      answer(request.key, { rows: gathered.get(request.key) ?? [] });
  };

  const plan = planSharedReads(requests, options.namedMachines ?? gatewayHistoryHonoursSlaveList);
  const tasks: (() => Promise<void>)[] = [
    ...plan.shared.map((shared) => () => readShared(shared)),
    ...plan.alone.map((request) => () => readAlone(request)),
  ];
  let next = 0;
  const worker = async () => {
    while (next < tasks.length && !options.shouldStop?.()) {
      const task = tasks[next];
      next += 1;
      await task();
    }
  };
  const workers = Math.max(1, Math.min(tasks.length, options.concurrency ?? tasks.length));
  await Promise.all(Array.from({ length: workers }, worker));
  return answers;
}
