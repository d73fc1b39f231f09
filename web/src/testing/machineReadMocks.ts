// The machine screen's cloud reads for workspace tests: they answer only when a test gives them
// something, and every history read is recorded. A test file mocks the modules with these
// builders and resets `machineReads` after each test; only type imports here, so a mock
// factory can import this module without reaching the modules it mocks.
import type { HistoryPoint } from "../fleet/historyPoint";
import type * as FaultHistory from "../history/faultHistory";
import type * as HistoryClient from "../history/historyClient";
import type * as StopBreakdown from "../history/stopBreakdown";
import type * as Documents from "../runtime/documents";
import type * as RollReads from "../production/rollReads";

export const machineReads = {
  rows: null as HistoryPoint[] | null,
  reads: [] as { startMs: number; endMs: number }[],
  faults: null as Record<string, { timestamp: string; onset: boolean }[]> | null,
};

export function resetMachineReads() {
  machineReads.rows = null;
  machineReads.faults = null;
  machineReads.reads = [];
}

const pending = () => new Promise<never>(() => {});

export const historyClientMock = (real: typeof HistoryClient): typeof HistoryClient => ({
  ...real,
  fetchMachineHistory: (_g: string, _n: string, piece: { startMs: number; endMs: number }) =>
    machineReads.reads.push(piece) && machineReads.rows
      ? Promise.resolve(machineReads.rows)
      : pending(),
});

export const stopBreakdownMock = (real: typeof StopBreakdown): typeof StopBreakdown => ({
  ...real,
  fetchStopBreakdown: (request: { startMs: number; endMs: number }) =>
    machineReads.faults
      ? Promise.resolve({
          ...real.emptyStopBreakdown(),
          requestedStartMs: request.startMs,
          requestedEndMs: request.endMs,
        })
      : pending(),
});

export const faultHistoryMock = (real: typeof FaultHistory): typeof FaultHistory => ({
  ...real,
  fetchFaultHistory: () =>
    machineReads.faults
      ? Promise.resolve({ byKey: machineReads.faults, countByKey: {} })
      : pending(),
});

export const documentsMock = (real: typeof Documents): typeof Documents => ({
  ...real,
  listenNewestAtOrAfter: () => () => undefined,
});

export const rollReadsMock = (real: typeof RollReads): typeof RollReads => ({
  ...real,
  fetchRollEvents: () => Promise.resolve([]),
});
