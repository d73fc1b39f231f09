import { useEffect, useRef, useState } from "react";
import { countUpAt } from "./countUp";
import { prefersReducedMotion } from "./reducedMotion";

export interface CountUpTiming {
  /** A change runs from the figure last shown over this long. */
  durationMs: number;
  /** The first showing runs from 0 over this long, after `firstDelayMs`. */
  firstDurationMs: number;
  firstDelayMs?: number;
}

/** The figure to show for `value` as it counts up; at once under reduced motion. */
export function useCountUp(value: number, timing: CountUpTiming): number {
  const [shown, setShown] = useState(() => (prefersReducedMotion() ? value : 0));
  const shownRef = useRef(shown);
  const started = useRef(false);
  const { durationMs, firstDurationMs, firstDelayMs = 0 } = timing;
  useEffect(() => {
    const first = !started.current;
    started.current = true;
    const show = (figure: number) => {
      shownRef.current = figure;
      setShown(figure);
    };
    if (prefersReducedMotion() || typeof requestAnimationFrame !== "function") {
      show(value);
      return undefined;
    }
    const from = first ? 0 : shownRef.current;
    const duration = first ? firstDurationMs : durationMs;
    const delay = first ? firstDelayMs : 0;
    let startAt: number | null = null;
    let frame = 0;
    const step = (now: number) => {
      startAt ??= now + delay;
      show(countUpAt(from, value, now - startAt, duration));
      if (now - startAt < duration) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [value, durationMs, firstDurationMs, firstDelayMs]);
  return shown;
}
