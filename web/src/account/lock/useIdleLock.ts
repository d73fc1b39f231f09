import { useEffect, useRef } from "react";

const IDLE_ACTIVITY_EVENTS = ["mousedown", "mousemove", "keydown", "wheel", "touchstart"] as const;
const IDLE_CHECK_INTERVAL_MS = 15_000;

/**
 * Calls `onLock` once when nothing was touched for `minutes`; it arms again only when the
 * minutes change or the hook mounts again, so the caller passes 0 while locked to re-arm on unlock.
 */
export function useIdleLock(minutes: number, onLock: () => void): void {
  const latest = useRef(onLock);
  useEffect(() => {
    latest.current = onLock;
  }, [onLock]);

  useEffect(() => {
    if (!(minutes > 0)) return undefined;
    const idleMs = minutes * 60_000;
    let lastActivityMs = Date.now();
    const note = () => {
      lastActivityMs = Date.now();
    };
    const options: AddEventListenerOptions = { passive: true };
    for (const name of IDLE_ACTIVITY_EVENTS) window.addEventListener(name, note, options);
    const stop = () => {
      clearInterval(timer);
      for (const name of IDLE_ACTIVITY_EVENTS) window.removeEventListener(name, note, options);
    };
    const timer = setInterval(() => {
      if (Date.now() - lastActivityMs < idleMs) return;
      stop();
      latest.current();
    }, IDLE_CHECK_INTERVAL_MS);
    return stop;
  }, [minutes]);
}
