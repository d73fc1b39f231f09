// The unsaved shift plan, kept while the idle lock or the TV wall takes the dialog away, so that
// the owner finds it as they left it. Kept in memory per user and factory, never stored.
import type { ShiftDraft } from "../../production/shiftPlan";

export interface KeptShiftPlan {
  draft: ShiftDraft;
  zoneConfirmed: boolean;
}

const kept = new Map<string, KeptShiftPlan>();

export const keptShiftPlan = (scope: string): KeptShiftPlan | undefined => kept.get(scope);

/** Null forgets the scope's plan. */
export function keepShiftPlan(scope: string, plan: KeptShiftPlan | null): void {
  if (plan) kept.set(scope, plan);
  else kept.delete(scope);
}
