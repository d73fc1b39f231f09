// The palette as the view model hands it to the view: its open state, query, rows and controls.
import type { PaletteItem } from "./paletteResults";

export interface PaletteModel {
  display: "flex" | "none";
  query: string;
  results: readonly PaletteItem[];
}

export interface PaletteControls {
  /** Always opens on an empty query. */
  openPalette: () => void;
  closePalette: () => void;
  onQuery: (value: string) => void;
  /** Enter runs the first row; without rows it does nothing. */
  onQueryKey: (event: { key: string; preventDefault: () => void }) => void;
  /** Keeps a click on the panel from reaching the backdrop. */
  stop: (event: { stopPropagation: () => void }) => void;
}

export function paletteModel(
  open: boolean,
  query: string,
  results: readonly PaletteItem[],
): PaletteModel {
  return { display: open ? "flex" : "none", query, results };
}

/** `firstResult` is read at the key press, so the controls need not change with the rows. */
export function paletteControls(
  setPalette: (open: boolean) => void,
  setQuery: (query: string) => void,
  firstResult: () => PaletteItem | undefined,
): PaletteControls {
  return {
    openPalette: () => {
      setQuery("");
      setPalette(true);
    },
    closePalette: () => setPalette(false),
    onQuery: setQuery,
    onQueryKey: (event) => {
      if (event.key !== "Enter") return;
      const first = firstResult();
      if (!first) return;
      event.preventDefault();
      first.go();
    },
    stop: (event) => event.stopPropagation(),
  };
}

/** What a row's `go` does before its own act. */
export function dismissPalette(
  setPalette: (open: boolean) => void,
  setQuery: (query: string) => void,
): () => void {
  return () => {
    setPalette(false);
    setQuery("");
  };
}
