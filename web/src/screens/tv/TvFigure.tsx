import { useCountUp } from "../../theme/motion/useCountUp";

const TIMING = { durationMs: 650, firstDurationMs: 1_100 };
const STAGGER_MS = 26;
const MAX_STAGGER = 14;

/** A figure that counts up from the last one shown; its text stands when it holds no number. */
export function TvFigure({
  value,
  text,
  decimals,
  suffix = "",
  order = 0,
}: {
  value: number | null;
  text: string;
  decimals: number;
  suffix?: string;
  /** The place among the figures shown at once, for the first showing's delay. */
  order?: number;
}) {
  const timing = { ...TIMING, firstDelayMs: 90 + Math.min(order, MAX_STAGGER) * STAGGER_MS };
  const shown = useCountUp(value ?? 0, timing);
  if (value === null) return <>{text}</>;
  return <>{`${shown.toFixed(decimals)}${suffix}`}</>;
}
