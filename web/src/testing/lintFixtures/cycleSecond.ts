import type { First } from "./cycleFirst";

export const second = (first: First) => ({ first });
export type Second = ReturnType<typeof second>;
