import type { BootstrapPhase } from "../account/accountBootstrap";
import { MISSING, timeAgoText } from "../runtime/format";
import type { LastSessionSummary } from "../runtime/lastSession";

export const CONNECT_STEPS = [
  { key: "checking", label: "Checking your sign-in" },
  { key: "verifying", label: "Confirming it is you" },
  { key: "profile", label: "Finding your factory" },
  { key: "floor", label: "Reading your machines" },
] as const;

export type ConnectStepKey = (typeof CONNECT_STEPS)[number]["key"];

export const FLOOR_READY_FALLBACK_MS = 6_000;
export const STEP_MOVE_MS = 120;
export const ELAPSED_TICK_MS = 500;
export const LEAVE_CLASS_MS = 300;
export const LEAVE_DONE_MS = 500;
const SLOW_MS = 6_000;
const VERY_SLOW_MS = 14_000;

const stepIndex = (key: string) => CONNECT_STEPS.findIndex((s) => s.key === key);

/** How far the steps should get; the number of steps means every one is done. */
export function targetStepIndex(phase: BootstrapPhase, floorReady: boolean): number {
  if (phase === "ready") return floorReady ? CONNECT_STEPS.length : stepIndex("floor");
  if (phase === "provisioning") return stepIndex("profile");
  return Math.max(0, stepIndex(phase));
}

/** One step nearer the target, never back. */
export function nextShownIndex(shown: number, target: number): number {
  return shown < target ? shown + 1 : shown;
}

export type StepState = "done" | "running" | "waiting";

export function stepState(index: number, shown: number): StepState {
  if (index < shown) return "done";
  return index === shown ? "running" : "waiting";
}

export function stepLabel(key: ConnectStepKey, phase: BootstrapPhase): string {
  if (key === "profile" && phase === "provisioning") return "Setting up your factory";
  return CONNECT_STEPS[stepIndex(key)].label;
}

export function connectingHeading(summary: LastSessionSummary | null): string {
  return summary?.factoryName ? `Opening ${summary.factoryName}` : "Opening your factory";
}

export function connectingLine(allDone: boolean, provisioning: boolean): string {
  if (allDone) return "Everything checked. Opening the floor.";
  if (provisioning) return "Setting your factory up for the first time. This one takes a moment.";
  return "Your machines keep running and recording while this happens.";
}

export interface MemoryCard {
  count: string;
  noun: string;
  ago: string;
  gateways: string | null;
}

export function memoryCard(summary: LastSessionSummary | null, nowMs: number): MemoryCard | null {
  if (!summary?.factoryName) return null;
  const { machineCount, gatewaysOnline, gatewaysTotal } = summary;
  return {
    count: machineCount === 0 ? MISSING : String(machineCount),
    noun: machineCount === 1 ? "machine on the floor" : "machines on the floor",
    ago: timeAgoText(summary.atMs, nowMs),
    gateways:
      gatewaysTotal === 0
        ? null
        : `${gatewaysOnline} of ${gatewaysTotal} ${gatewaysTotal === 1 ? "gateway" : "gateways"} reachable then`,
  };
}

export type NoticeTone = "offline" | "fault" | "accent";

export interface TroubleNotice {
  tone: NoticeTone;
  title: string;
  body: string;
}

export interface TroubleFacts {
  online: boolean;
  elapsedMs: number;
  provisioning: boolean;
  allDone: boolean;
}

/** Offline shows whenever it is true; the slow notices only while work is still running. */
export function troubleNotice({
  online,
  elapsedMs,
  provisioning,
  allDone,
}: TroubleFacts): TroubleNotice | null {
  if (!online) {
    return {
      tone: "offline",
      title: "This computer is not on the internet",
      body: "Zuvo needs a connection to reach your factory. Check the network cable or the Wi-Fi, and this screen will carry on by itself the moment it is back.",
    };
  }
  if (allDone) return null;
  if (elapsedMs >= VERY_SLOW_MS) {
    return {
      tone: "fault",
      title: "This is taking much longer than usual",
      body: provisioning
        ? "Your account is real and your email is verified — only the factory itself is still being set up. Nothing is lost. Leave it a moment, or sign out and sign in again with the account you just created."
        : "Your connection may be very slow, or the cloud may be busy. Nothing is lost — leave it and it will finish by itself, or start again below.",
    };
  }
  if (elapsedMs >= SLOW_MS) {
    return {
      tone: "accent",
      title: "Taking a little longer than usual",
      body: provisioning
        ? "Still working. Setting a factory up for the first time takes a few extra seconds."
        : "Still working. A slow connection makes this step take a few extra seconds.",
    };
  }
  return null;
}
