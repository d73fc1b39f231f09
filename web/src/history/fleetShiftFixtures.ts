// A small fake floor for the shift history tests: minute rows and a history client whose
// answers the test controls.
import { HOUR_MS, MINUTE_MS } from "../runtime/time";
import type { FleetHistoryClient } from "./fleetShiftHistory";
import type { HistoryPiece } from "./historyClient";
import type { HistoryPoint } from "../fleet/historyPoint";

export const MIN = MINUTE_MS;
export const HOUR = HOUR_MS;
/** A shift start, on a whole hour. */
export const T0 = Date.UTC(2026, 1, 5, 6, 0);

/** One reading a minute from `fromMs` to `toMs`, the counter climbing by `perMinute`. */
export function minuteRows(
  fromMs: number,
  toMs: number,
  options: { rpm?: number | null; counterStart?: number; perMinute?: number; set?: number } = {},
): HistoryPoint[] {
  const { rpm = 20, counterStart = 0, perMinute = 1, set = 1000 } = options;
  const rows: HistoryPoint[] = [];
  for (let ts = fromMs, i = 0; ts <= toMs; ts += MIN, i += 1)
    rows.push({ ts, rpm, counter: counterStart + i * perMinute, set });
  return rows;
}

export interface GatewayCall extends HistoryPiece {
  gatewayUid: string;
}

export interface MachineCall extends HistoryPiece {
  gatewayUid: string;
  nodeId: string;
}

type GatewayAnswer = ReadonlyMap<string, readonly HistoryPoint[]> | null | Error;

/**
 * Answers per gateway (rows per node, null for a server without the per-node form, or an
 * error) and per machine; every call is recorded. Rows are cut to the asked piece.
 */
export function fakeHistoryClient(answers: {
  gateways: Record<
    string,
    GatewayAnswer | ((call: GatewayCall) => GatewayAnswer | Promise<GatewayAnswer>)
  >;
  machines?: Record<string, readonly HistoryPoint[] | Error>;
}) {
  const gatewayCalls: GatewayCall[] = [];
  const machineCalls: MachineCall[] = [];
  const within = (rows: readonly HistoryPoint[], piece: HistoryPiece) =>
    rows.filter((row) => row.ts >= piece.startMs && row.ts <= piece.endMs);
  const client: FleetHistoryClient = {
    gateway: async (gatewayUid, piece) => {
      const call = { gatewayUid, ...piece };
      gatewayCalls.push(call);
      const entry = answers.gateways[gatewayUid];
      const answer = typeof entry === "function" ? await entry(call) : entry;
      if (answer instanceof Error) throw answer;
      if (answer === null || answer === undefined) return null;
      return new Map([...answer].map(([node, rows]) => [node, within(rows, piece)]));
    },
    machine: async (gatewayUid, nodeId, piece) => {
      machineCalls.push({ gatewayUid, nodeId, ...piece });
      const rows = answers.machines?.[`${gatewayUid}_${nodeId}`];
      if (rows === undefined || rows instanceof Error)
        throw rows ?? new Error("Could not load history (404)");
      return within(rows, piece);
    },
  };
  return { client, gatewayCalls, machineCalls };
}
