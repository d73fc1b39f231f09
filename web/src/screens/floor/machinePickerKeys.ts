// The machine picker's search field keys: the highlight wraps through the hits, Enter picks
// the highlighted hit or the first, Escape clears the text or, already empty, leaves the field.
export interface PickerKeyState {
  text: string;
  /** Index into the hits, or null for no highlight. */
  highlight: number | null;
}

export type PickerKeyOutcome =
  | { act: "move"; highlight: number | null }
  | { act: "pick"; index: number }
  | { act: "clear" }
  | { act: "leave" }
  | { act: "none" };

/** Stagger of a hit row's entrance: 16 ms a row, at most 64 ms. */
export const pickerRowDelayMs = (index: number) => Math.min(64, index * 16);

/** How long the list stays after the field loses focus, so a click on a hit still lands. */
export const PICKER_BLUR_CLOSE_MS = 120;

export function pickerKey(state: PickerKeyState, key: string, hitCount: number): PickerKeyOutcome {
  switch (key) {
    case "ArrowDown":
      if (hitCount === 0) return { act: "none" };
      return {
        act: "move",
        highlight: state.highlight === null ? 0 : (state.highlight + 1) % hitCount,
      };
    case "ArrowUp":
      if (hitCount === 0) return { act: "none" };
      return {
        act: "move",
        highlight:
          state.highlight === null ? hitCount - 1 : (state.highlight - 1 + hitCount) % hitCount,
      };
    case "Enter":
      if (hitCount === 0) return { act: "none" };
      return {
        act: "pick",
        index: state.highlight !== null && state.highlight < hitCount ? state.highlight : 0,
      };
    case "Escape":
      return state.text === "" ? { act: "leave" } : { act: "clear" };
    default:
      return { act: "none" };
  }
}
