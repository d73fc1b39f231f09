// Shift clocks carried forward between the server's answers, reading by reading.
import type { LiveMachine } from "../fleet/liveMachine";
import { machineKey } from "../fleet/machineIdentity";
import { lastHeardMs } from "../fleet/status";
import { extendClockToNow, liveExtensionOf, withPeakRpm } from "./runClockCorrections";
import type { RunClock } from "./runClock";
import { efficiencyPct } from "./runGrades";

/** A machine's shift clock extended from its anchor to now with the machine's current state. */
export function extendRunClockToNow(
  machine: LiveMachine,
  clock: RunClock | null | undefined,
  nowMs: number,
  windowEndMs?: number,
): RunClock | null {
  if (!clock) return null;
  return extendClockToNow(clock, liveExtensionOf(machine, nowMs, windowEndMs));
}

/** The unrounded efficiency of a clock, or null without measured powered time. */
export function clockEfficiency(clock: RunClock): number | null {
  return efficiencyPct(clock.runMs, clock.pwrMs, clock.speedShare, clock.unknownMs);
}

interface RolledEntry {
  /** The server's clock object this entry started from. */
  source: RunClock;
  clock: RunClock;
  readingMs: number;
  /** The machine as it read at `readingMs`. */
  machine: LiveMachine;
}

/** What the shell keeps between renders; start with an empty map. */
export type RolledClockMemory = ReadonlyMap<string, RolledEntry>;

export interface RolledClocks {
  memory: RolledClockMemory;
  clocks: ReadonlyMap<string, RunClock>;
}

function rolledForward(entry: RolledEntry, machine: LiveMachine, readingMs: number): RolledEntry {
  const from = entry.clock;
  const until = Math.max(from.anchorMs ?? 0, readingMs);
  // The time since the last reading is judged by the machine as that reading left it.
  const extended = extendClockToNow(from, liveExtensionOf(entry.machine, until));
  return {
    source: entry.source,
    clock: {
      ...extended,
      peakRpmUsed: from.peakRpmUsed,
      hasSamples: from.hasSamples,
      sweptToMs: from.sweptToMs,
      anchorMs: until,
    },
    readingMs,
    machine,
  };
}

export function rollShiftClocks(
  memory: RolledClockMemory,
  serverClocks: ReadonlyMap<string, RunClock>,
  machines: readonly LiveMachine[],
): RolledClocks {
  const byKey = new Map<string, LiveMachine>();
  for (const machine of machines) byKey.set(machineKey(machine), machine);
  const nextMemory = new Map<string, RolledEntry>();
  const clocks = new Map<string, RunClock>();
  for (const [key, server] of serverClocks) {
    const machine = byKey.get(key);
    if (!machine) {
      clocks.set(key, server);
      continue;
    }
    const readingMs = lastHeardMs(machine);
    let entry = memory.get(key);
    if (!entry || entry.source.anchorMs !== server.anchorMs) {
      entry = { source: server, clock: server, readingMs, machine };
    } else if (entry.source !== server) {
      entry = { ...entry, source: server, clock: withPeakRpm(entry.clock, server.peakRpmUsed) };
    }
    if (readingMs > entry.readingMs) entry = rolledForward(entry, machine, readingMs);
    else if (readingMs === entry.readingMs && entry.machine !== machine)
      entry = { ...entry, machine };
    nextMemory.set(key, entry);
    clocks.set(key, entry.clock);
  }
  return { memory: nextMemory, clocks };
}
