// Shift timetables for tests of what counts time by shift and production day.
import type { FactoryShiftConfig, ShiftDefinition } from "../production/shiftConfig";

export const shift = (name: string, start: string, end: string): ShiftDefinition => ({
  name,
  label: `${name} Shift`,
  start,
  end,
  color: "#000",
});

export const configOf = (shifts: ShiftDefinition[], timezone = "UTC"): FactoryShiftConfig => ({
  shifts,
  timezone,
  timezoneRequired: false,
  noShiftPeriods: [],
});
