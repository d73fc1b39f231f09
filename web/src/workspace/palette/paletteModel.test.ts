import { describe, expect, it, vi } from "vitest";
import { dismissPalette, paletteControls, paletteModel } from "./paletteModel";
import type { PaletteItem } from "./paletteResults";

function store() {
  const state = { open: false, query: "old" };
  const setPalette = vi.fn((open: boolean) => void (state.open = open));
  const setQuery = vi.fn((query: string) => void (state.query = query));
  return { state, setPalette, setQuery };
}

const row = (go: () => void): PaletteItem => ({
  icon: "bolt",
  color: "var(--ind)",
  title: "Live",
  sub: "",
  kind: "SCREEN",
  go,
});

describe("palette controls", () => {
  it("opens on an empty query, closes, and follows the input", () => {
    const s = store();
    const controls = paletteControls(s.setPalette, s.setQuery, () => undefined);
    controls.openPalette();
    expect(s.state).toEqual({ open: true, query: "" });
    expect(paletteModel(s.state.open, s.state.query, [])).toEqual({
      display: "flex",
      query: "",
      results: [],
    });
    controls.onQuery("knit");
    controls.closePalette();
    expect(s.state).toEqual({ open: false, query: "knit" });
    expect(paletteModel(false, "knit", []).display).toBe("none");
  });

  it("Enter runs the first row and keeps the default; without rows it does nothing", () => {
    const go = vi.fn();
    let rows: PaletteItem[] = [row(go), row(vi.fn())];
    const s = store();
    const controls = paletteControls(s.setPalette, s.setQuery, () => rows[0]);
    const press = (key: string) => {
      const event = { key, preventDefault: vi.fn() };
      controls.onQueryKey(event);
      return event.preventDefault;
    };
    expect(press("a")).not.toHaveBeenCalled();
    expect(press("Enter")).toHaveBeenCalled();
    expect(go).toHaveBeenCalledTimes(1);
    rows = [];
    expect(press("Enter")).not.toHaveBeenCalled();
  });

  it("a row's dismissal closes the palette and clears the query", () => {
    const s = store();
    s.state.open = true;
    dismissPalette(s.setPalette, s.setQuery)();
    expect(s.state).toEqual({ open: false, query: "" });
  });
});
