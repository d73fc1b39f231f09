// How long an untouched workspace waits before it locks; 0 never locks.
export const DEFAULT_IDLE_LOCK_MINUTES = 15;

export const IDLE_LOCK_CHOICES: readonly number[] = [0, 5, 15, 30, 60];

export function idleLockChoiceLabel(minutes: number): string {
  if (minutes === 0) return "Never";
  if (minutes === 60) return "After 1 hour";
  return `After ${minutes} minutes`;
}

/** The short form on the choice buttons; the long form reads the current value. */
export function idleLockButtonLabel(minutes: number): string {
  if (minutes === 0) return "Never";
  return minutes % 60 === 0 ? `${minutes / 60}h` : `${minutes}m`;
}
