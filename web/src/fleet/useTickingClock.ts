import { useEffect, useState } from "react";

/** Local time plus the offset, refreshed every interval while enabled; frozen while disabled. */
export function useTickingClock(intervalMs: number, enabled: boolean, offsetMs: number): number {
  const [now, setNow] = useState(() => Date.now() + offsetMs);
  useEffect(() => {
    if (!enabled) return undefined;
    setNow(Date.now() + offsetMs);
    const timer = setInterval(() => setNow(Date.now() + offsetMs), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs, enabled, offsetMs]);
  return now;
}
