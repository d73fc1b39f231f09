// Where the chain broke when a machine falls silent: at the machine, at its gateway
// or at the factory's connection, and what the cards say about it.
import { relativeTimeText } from "../runtime/format";
import { MINUTE_MS } from "../runtime/time";
import type { CarriedReading, LiveMachine, MachineStatus } from "./liveMachine";
import { isCarriedFresh } from "./relay";
import { isMachineRunning, lastHeardMs } from "./status";

export type LinkStateName =
  "disabled" | "never_seen" | "offline" | "disconnected" | "switched_off" | "live" | "patchy";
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

/** Headline and detail of a machine's part in a running firmware update. */
export type UpdateTextOf = (role: string) => { headline: string; detail: string };

const defaultUpdateText: UpdateTextOf = () => ({
  headline: offlineHeadline("updating"),
  detail: "",
});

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

/** The headline of a machine heard through another gateway. */
export const RELAYED_HEADLINE = "Live via nearby gateway";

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

const ownGatewayOf = (machine: LiveMachine, fallback: string) =>
  machine.gatewayName || machine.gatewayUid || fallback;
const relayNameOf = (machine: LiveMachine, reading: CarriedReading) =>
  machine.carriedVia || reading.helperUid;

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

const numberOrNull = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) ? value : null;

interface LinkRow {
  state: LinkStateName;
  hop: LinkHop;
  isDown: boolean;
  lostWhileRunning: boolean;
  missedUploads: number | null;
  panelMisses: number | null;
  headline: string;
  detail: string;
  tone: LinkTone;
}

function linkRow(input: LinkStateInput, heard: number, silentMs: number): LinkRow {
  const { machine, status, nowMs } = input;
  const time = () => relativeTimeText(heard, nowMs);
  if (machine.disabled === true) {
    return row(
      "disabled",
      "none",
      true,
      false,
      null,
      null,
      "Turned off in settings",
      "You switched this machine off, so nothing is expected from it.",
      "ok",
    );
  }
  if (heard === 0 && machine.dataHeld !== true) {
    return row(
      "never_seen",
      "unknown",
      true,
      false,
      null,
      null,
      "Never reported",
      "This machine has never sent anything, so nothing has been lost. Check it is wired to its gateway and powered on.",
      "notice",
    );
  }
  if (status === "offline" || status === "disconnected") {
    const hop = linkHop(input);
    const state: LinkStateName = status === "disconnected" ? "disconnected" : "offline";
    const minutes = Number.isFinite(silentMs) ? Math.floor(silentMs / MINUTE_MS) : null;
    const lost = isMachineRunning(machine);
    const misses = hop === "gateway" || hop === "factory" ? null : numberOrNull(machine.misses);
    if (hop === "paused") {
      return row(
        state,
        hop,
        true,
        false,
        minutes,
        null,
        "Data on hold",
        "This machine's new data is not saved while it is being detached or its data wiped.",
        "notice",
      );
    }
    const reading = machine.carried;
    if (
      (hop === "gateway" || hop === "panel" || hop === "updating") &&
      reading &&
      isCarriedFresh(reading, nowMs)
    ) {
      const updating = hop === "updating";
      return row(
        state,
        hop,
        true,
        !updating && lost,
        minutes,
        updating ? null : misses,
        RELAYED_HEADLINE,
        relayTextDown(input, reading, hop),
        "notice",
      );
    }
    if (hop === "updating" && machine.updateRole) {
      const text = (input.updateTextOf ?? defaultUpdateText)(machine.updateRole);
      return row(state, hop, true, false, minutes, null, text.headline, text.detail, "notice");
    }
    if (!lost && !input.shiftRunning) {
      return row(
        "switched_off",
        hop,
        true,
        false,
        minutes,
        misses,
        "Switched off",
        `It was stopped when it went offline at ${time()}, and no shift is running — so it looks switched off rather than lost.`,
        "ok",
      );
    }
    const headline = hop === "gateway" || hop === "factory" ? "Gateway offline" : "Machine offline";
    const detail =
      hopText(hop, machine, time()) + (lost ? " It was running when it went offline." : "");
    const tone: LinkTone = lost ? "alarm" : status === "disconnected" ? "warn" : "notice";
    return row(state, hop, true, lost, minutes, misses, headline, detail, tone);
  }
  if (machine.carriedLive === true && machine.carried) {
    return row(
      "live",
      "none",
      false,
      false,
      null,
      null,
      RELAYED_HEADLINE,
      relayTextUp(input, machine.carried),
      "notice",
    );
  }
  const misses = numberOrNull(machine.misses);
  if (silentMs > LATE_REPORTING_MS) {
    return row(
      "patchy",
      "none",
      false,
      false,
      null,
      misses,
      "Reporting late",
      `Still connected, but the last message came at ${time()}. Worth watching — this is how a gateway usually starts to fail.`,
      "notice",
    );
  }
  return row("live", "none", false, false, null, misses, "Reporting", "", "ok");
}

// One constructor keeps every link state the same shape: this runs for every machine on every tick.
function row(
  state: LinkStateName,
  hop: LinkHop,
  isDown: boolean,
  lostWhileRunning: boolean,
  missedUploads: number | null,
  panelMisses: number | null,
  headline: string,
  detail: string,
  tone: LinkTone,
): LinkRow {
  return {
    state,
    hop,
    isDown,
    lostWhileRunning,
    missedUploads,
    panelMisses,
    headline,
    detail,
    tone,
  };
}

export function linkStateOf(input: LinkStateInput): LinkState {
  const heard = lastHeardMs(input.machine);
  const silentMs = heard > 0 ? input.nowMs - heard : Number.POSITIVE_INFINITY;
  const r = linkRow(input, heard, silentMs);
  return {
    state: r.state,
    hop: r.hop,
    isDown: r.isDown,
    lostWhileRunning: r.lostWhileRunning,
    silentMs,
    darkSinceMs: heard,
    missedUploads: r.missedUploads,
    panelMisses: r.panelMisses,
    headline: r.headline,
    detail: r.detail,
    tone: r.tone,
  };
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
