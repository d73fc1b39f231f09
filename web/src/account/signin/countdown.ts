import { useCallback, useEffect, useState } from "react";

/** 75 gives "1:15". */
export function minutesSecondsText(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** A seconds counter that runs down to 0; `start` sets it anew. */
export function useCountdown(startSeconds: number = 0): [number, (seconds: number) => void] {
  const [left, setLeft] = useState(Math.max(0, Math.floor(startSeconds)));
  useEffect(() => {
    if (left <= 0) return;
    const timer = setTimeout(() => setLeft((s) => Math.max(0, s - 1)), 1000);
    return () => clearTimeout(timer);
  }, [left]);
  const start = useCallback((seconds: number) => setLeft(Math.max(0, Math.floor(seconds))), []);
  return [left, start];
}
