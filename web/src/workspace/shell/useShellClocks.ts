import { useCallback, useRef } from "react";
import { isTrustedOffset, type ServerClock } from "../../fleet/feedClock";
import { useTickingClock } from "../../fleet/useTickingClock";

export const SCREEN_TICK_MS = 1000;
export const FLOOR_TICK_MS = 15_000;

export interface ShellClocks {
  /** Screen now: ticks each second while the window is visible, frozen while hidden. */
  nowMs: number;
  /** Floor now: the later of screen now and a 15-second clock that always ticks. */
  floorNowMs: number;
  offsetMs: number;
  /** Server now, read at the moment of use. */
  serverNow: () => number;
}

/** The offset counts only once known and within its trust limit. */
export function usableOffset(clock: Pick<ServerClock, "offsetMs" | "known">): number {
  return clock.known && isTrustedOffset(clock.offsetMs) ? clock.offsetMs : 0;
}

export function useShellClocks(
  visible: boolean,
  clock: Pick<ServerClock, "offsetMs" | "known">,
): ShellClocks {
  const offsetMs = usableOffset(clock);
  // The clocks tick in local time; the offset is added when read, so a new offset moves every time at once.
  const screen = useTickingClock(SCREEN_TICK_MS, visible, 0) + offsetMs;
  const slow = useTickingClock(FLOOR_TICK_MS, true, 0) + offsetMs;
  const offsetRef = useRef(offsetMs);
  offsetRef.current = offsetMs;
  const serverNow = useCallback(() => Date.now() + offsetRef.current, []);
  return { nowMs: screen, floorNowMs: Math.max(screen, slow), offsetMs, serverNow };
}
