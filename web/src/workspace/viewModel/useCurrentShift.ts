// The shift running at screen now, worked out once per whole minute rather than per tick.
import { useMemo } from "react";
import { currentShift, type ShiftInstance } from "../../production/shiftCalendar";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import { MINUTE_MS } from "../../runtime/time";

export function useCurrentShift(
  config: FactoryShiftConfig,
  nowMs: number,
): ShiftInstance | undefined {
  const minute = Math.floor(nowMs / MINUTE_MS);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `minute` stands for `nowMs`: the shift is looked up again when the minute turns.
  return useMemo(() => currentShift(config, nowMs), [config, minute]);
}
