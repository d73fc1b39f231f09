// Where the chain broke when a machine falls silent: at the machine, at its gateway
// or at the factory's connection, and what the cards say about it.
import { relativeTimeText } from "../runtime/format";
import type { LiveMachine, MachineStatus } from "./liveMachine";
import { isCarriedFresh, type CarriedReading } from "./relay";
import { isMachineRunning, lastHeardMs } from "./status";

export type LinkStateName = "disabled" | "never_seen" | "offline" | "disconnected" | "switched_off" | "live" | "patchy";
export type LinkHop = "none" | "unknown" | "paused" | "updating" | "factory" | "gateway" | "panel";
export type LinkTone = "ok" | "notice" | "warn" | "alarm";

export interface LinkState {
  state: LinkStateName;
  hop: LinkHop;
  isDown: boolean;
  lostWhileRunning: boolean;
  silentMs: number;
  darkSinceMs: number;
  missedUploads: number | null;
  panelMisses: number | null;
  headline: string;
  detail: string;
  tone: LinkTone;
}

export const DEFAULT_LINK_STATE: LinkState = {
  state: "live",
  hop: "none",
  isDown: false,
  lostWhileRunning: false,
  silentMs: 0,
  darkSinceMs: 0,
  missedUploads: null,
  panelMisses: null,
  headline: "",
  detail: "",
  tone: "ok",
};

const GATEWAY_SILENCE_MS = 300_000;
const LATE_REPORTING_MS = 150_000;
const MINUTE_MS = 60_000;

/** Headline and detail of a machine's part in a running firmware update. */
export type UpdateTextOf = (role: string) => { headline: string; detail: string };

const defaultUpdateText: UpdateTextOf = () => ({ headline: offlineHeadline("updating"), detail: "" });

export interface LinkStateInput {
  machine: LiveMachine;
  status: MachineStatus;
  nowMs: number;
  gatewayLastSeenMs?: number;
  gatewaysTotal: number;
  gatewaysReachable: number;
  shiftRunning: boolean;
  updateTextOf?: UpdateTextOf;
}

export function offlineHeadline(hop: LinkHop): string {
  if (hop === "paused") return "Data on hold";
  if (hop === "updating") return "Paused for update";
  if (hop === "gateway" || hop === "factory") return "Gateway offline";
  return "Machine offline";
}

function gatewaySilent(gatewayLastSeenMs: number | undefined, nowMs: number): boolean | null {
  if (!(typeof gatewayLastSeenMs === "number" && gatewayLastSeenMs > 0)) return null;
  return nowMs - gatewayLastSeenMs > GATEWAY_SILENCE_MS;
}

function linkHop(input: LinkStateInput): LinkHop {
  const { machine } = input;
  if (machine.dataHeld === true) return "paused";
  if (machine.updateRole) return "updating";
  if (input.gatewaysTotal > 1 && input.gatewaysReachable === 0) return "factory";
  const silent = gatewaySilent(input.gatewayLastSeenMs, input.nowMs);
  if (silent === null) return "unknown";
  return silent ? "gateway" : "panel";
}

function relayedActivity(reading: CarriedReading): string {
  if (reading.rpm > 0) return `Running at ${Math.round(reading.rpm)} rpm`;
  return reading.state === 2 ? "Inching" : "Stopped";
}

function relayedAge(reading: CarriedReading, nowMs: number): string {
  const seconds = Math.max(0, Math.round((nowMs - reading.atMs) / 1000));
  if (seconds < 10) return "just now";
  if (seconds < 60) return `${seconds} seconds ago`;
  const minutes = Math.round(seconds / 60);
  return minutes === 1 ? "a minute ago" : `${minutes} minutes ago`;
}

const ownGatewayOf = (machine: LiveMachine, fallback: string) => machine.gatewayName || machine.gatewayUid || fallback;
const relayNameOf = (machine: LiveMachine, reading: CarriedReading) => machine.carriedVia || reading.helperUid;

function relayTextUp(input: LinkStateInput, reading: CarriedReading): string {
  const own = ownGatewayOf(input.machine, "Its gateway");
  const relay = relayNameOf(input.machine, reading);
  const opening = gatewaySilent(input.gatewayLastSeenMs, input.nowMs)
    ? `${own} is offline, so ${relay} is passing on everything from this machine`
    : `${own} cannot hear this machine, so ${relay} is passing on everything from it`;
  return `${opening}: its live readings, minute-by-minute history, stops, rolls and worker sign-ins. Its figures and history fill in as usual.`;
}

function relayTextDown(input: LinkStateInput, reading: CarriedReading, hop: LinkHop): string {
  const own = ownGatewayOf(input.machine, "its gateway");
  const relay = relayNameOf(input.machine, reading);
  const opening =
    hop === "panel"
      ? `${own} cannot hear this machine, so ${relay} is passing on its live readings`
      : `${relay} is passing on this machine's live readings while ${own} is offline`;
  return (
    `${opening}. ${relayedActivity(reading)}, ${relayedAge(reading, input.nowMs)}. ` +
    `Its shift figures and history fill in from the machine when ${own} hears it again.`
  );
}

function hopText(hop: LinkHop, machine: LiveMachine, time: string): string {
  if (hop === "factory") {
    return `Nothing has reached us from any gateway since ${time}. That is usually the factory's internet or its power, not the machines.`;
  }
  if (hop === "gateway") {
    const who = machine.gatewayName ? `${machine.gatewayName} stopped` : "Its gateway stopped";
    return `${who} uploading at ${time}, so every machine under it is offline too. Check the gateway's power and network.`;
  }
  if (hop === "panel") {
    return `Its gateway is fine, so the problem is at this machine — its cable, its board or its power. It last answered at ${time}.`;
  }
  return `Nothing has reached us from this machine since ${time}.`;
}

const numberOrNull = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : null);

export function linkStateOf(input: LinkStateInput): LinkState {
  const { machine, status, nowMs } = input;
  const heard = lastHeardMs(machine);
  const silentMs = heard > 0 ? nowMs - heard : Number.POSITIVE_INFINITY;
  const down = status === "offline" || status === "disconnected";
  const lost = down && isMachineRunning(machine);
  const time = () => relativeTimeText(heard, nowMs);
  const minutesSilent = Number.isFinite(silentMs) ? Math.floor(silentMs / MINUTE_MS) : null;
  const base = { silentMs, darkSinceMs: heard, lostWhileRunning: false, missedUploads: null, panelMisses: null };
  const downState: LinkStateName = status === "disconnected" ? "disconnected" : "offline";

  if (machine.disabled === true) {
    return {
      ...base, state: "disabled", hop: "none", isDown: true, tone: "ok",
      headline: "Turned off in settings",
      detail: "You switched this machine off, so nothing is expected from it.",
    };
  }
  if (heard === 0 && machine.dataHeld !== true) {
    return {
      ...base, state: "never_seen", hop: "unknown", isDown: true, tone: "notice",
      headline: "Never reported",
      detail: "This machine has never sent anything, so nothing has been lost. Check it is wired to its gateway and powered on.",
    };
  }
  if (down) {
    const hop = linkHop(input);
    const downBase = { ...base, state: downState, hop, isDown: true, missedUploads: minutesSilent };
    const panelMisses = hop === "gateway" || hop === "factory" ? null : numberOrNull(machine.misses);
    if (hop === "paused") {
      return {
        ...downBase, tone: "notice", headline: "Data on hold",
        detail: "This machine's new data is not saved while it is being detached or its data wiped.",
      };
    }
    const reading = machine.carried;
    if ((hop === "gateway" || hop === "panel" || hop === "updating") && reading && isCarriedFresh(reading, nowMs)) {
      return {
        ...downBase, tone: "notice", headline: "Live via nearby gateway",
        detail: relayTextDown(input, reading, hop),
        lostWhileRunning: hop !== "updating" && lost,
        panelMisses: hop === "updating" ? null : panelMisses,
      };
    }
    if (hop === "updating" && machine.updateRole) {
      const text = (input.updateTextOf ?? defaultUpdateText)(machine.updateRole);
      return { ...downBase, tone: "notice", headline: text.headline, detail: text.detail };
    }
    if (!lost && !input.shiftRunning) {
      return {
        ...downBase, state: "switched_off", tone: "ok", panelMisses, headline: "Switched off",
        detail: `It was stopped when it went offline at ${time()}, and no shift is running — so it looks switched off rather than lost.`,
      };
    }
    const running = lost ? " It was running when it went offline." : "";
    return {
      ...downBase, panelMisses, lostWhileRunning: lost,
      headline: hop === "gateway" || hop === "factory" ? "Gateway offline" : "Machine offline",
      detail: hopText(hop, machine, time()) + running,
      tone: lost ? "alarm" : status === "disconnected" ? "warn" : "notice",
    };
  }
  const upBase = { ...base, hop: "none" as const, isDown: false };
  if (machine.carriedLive === true && machine.carried) {
    return {
      ...upBase, state: "live", tone: "notice", headline: "Live via nearby gateway",
      detail: relayTextUp(input, machine.carried),
    };
  }
  const panelMisses = numberOrNull(machine.misses);
  if (silentMs > LATE_REPORTING_MS) {
    return {
      ...upBase, state: "patchy", tone: "notice", panelMisses, headline: "Reporting late",
      detail: `Still connected, but the last message came at ${time()}. Worth watching — this is how a gateway usually starts to fail.`,
    };
  }
  return { ...upBase, state: "live", tone: "ok", panelMisses, headline: "Reporting", detail: "" };
}

export interface LinkStatesInput {
  machines: readonly LiveMachine[];
  statusOf: (machine: LiveMachine) => MachineStatus;
  nowMs: number;
  keyOf: (machine: LiveMachine) => string;
  gatewayLastSeenMs: ReadonlyMap<string, number>;
  gatewayUids: readonly string[];
  gatewaysOnline: number;
  shiftRunning: boolean;
  updateTextOf?: UpdateTextOf;
}

export function linkStatesByKey(input: LinkStatesInput): Map<string, LinkState> {
  const states = new Map<string, LinkState>();
  for (const machine of input.machines) {
    states.set(
      input.keyOf(machine),
      linkStateOf({
        machine,
        status: input.statusOf(machine),
        nowMs: input.nowMs,
        gatewayLastSeenMs: input.gatewayLastSeenMs.get(machine.gatewayUid),
        gatewaysTotal: input.gatewayUids.length,
        gatewaysReachable: input.gatewaysOnline,
        shiftRunning: input.shiftRunning,
        updateTextOf: input.updateTextOf,
      }),
    );
  }
  return states;
}

export function isLinkOffline(link: LinkState): boolean {
  return link.state === "offline" || link.state === "disconnected";
}

export function linkHeadline(link: LinkState): string {
  if (link.hop === "updating" && link.headline) return link.headline;
  if (isLinkOffline(link)) return offlineHeadline(link.hop);
  return link.headline || offlineHeadline(link.hop);
}

export function asOfText(link: LinkState, nowMs: number = Date.now()): string {
  return link.darkSinceMs ? `as of ${relativeTimeText(link.darkSinceMs, nowMs)}` : "";
}

export function offlineSinceText(
  link: LinkState,
  formatDuration: (ms: number) => string,
  nowMs: number = Date.now(),
): string {
  if (!link.darkSinceMs) return "";
  const since = `Offline since ${relativeTimeText(link.darkSinceMs, nowMs)}`;
  return Number.isFinite(link.silentMs) ? `${since} · ${formatDuration(link.silentMs)}` : since;
}
