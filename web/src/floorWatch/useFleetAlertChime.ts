// Plays the alert chime once per look that finds a new wiring fault or a lost machine.
// It is not a notification: it sounds in a browser too, and the pop-up switches leave it alone.
import { useEffect, useRef } from "react";
import { localClockText, passesQuietHours } from "../alerts/notificationDecisions";
import type { NotifyPrefs } from "../alerts/notifyPrefs";
import type { IngestCatchUpCheck } from "../fleet/useIngestCatchUpCheck";
import type { LiveMachine } from "../fleet/liveMachine";
import { chimeAlarmPass } from "./chimeAlarms";
import { createChimeOutput, type ChimeOutput } from "./chimeOutput";

const FLOOR_STEP_MS = 15_000;

export interface FleetAlertChimeOptions {
  catchUp?: IngestCatchUpCheck;
  makeOutput?: () => ChimeOutput | null;
}

export function useFleetAlertChime(
  machines: readonly LiveMachine[],
  soundOn: boolean,
  prefs: NotifyPrefs,
  nowMs: number,
  options: FleetAlertChimeOptions = {},
): void {
  const remembered = useRef<ReadonlySet<string> | null>(null);
  const output = useRef<ChimeOutput | null>(null);
  const latest = useRef({ prefs, nowMs, options });
  latest.current = { prefs, nowMs, options };
  const step = Math.floor(nowMs / FLOOR_STEP_MS);
  const answers = options.catchUp?.answers;

  useEffect(() => {
    const { prefs: quiet, nowMs: at, options: given } = latest.current;
    const withAnswers = answers && answers.size > 0 ? answers : undefined;
    const pass = chimeAlarmPass(remembered.current, machines, at, withAnswers);
    remembered.current = pass.remembered;
    for (const gateway of pass.askGateways) given.catchUp?.check(gateway, at);
    const clock = localClockText(at);
    if (!soundOn || !pass.fresh.some((fresh) => passesQuietHours(fresh.alarm, quiet, clock)))
      return;
    output.current ??= (given.makeOutput ?? createChimeOutput)();
    output.current?.play().catch(() => {});
  }, [machines, soundOn, step, answers]);

  useEffect(
    () => () => {
      output.current?.close();
      output.current = null;
    },
    [],
  );
}
