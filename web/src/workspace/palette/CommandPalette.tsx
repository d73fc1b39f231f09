import { useEffect, useRef, type KeyboardEvent } from "react";
import type { PaletteItem } from "./paletteResults";
import type { PaletteControls, PaletteModel } from "./paletteModel";
import "./palette.css";

function PaletteRow({ item }: { item: PaletteItem }) {
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    item.go();
  };
  return (
    <div
      className="zuvo-palette-row dcv-h13"
      role="button"
      tabIndex={0}
      onClick={item.go}
      onKeyDown={onKey}
    >
      <span className="ms" aria-hidden="true" style={{ color: item.color }}>
        {item.icon}
      </span>
      <span className="zuvo-palette-text">
        <span className="zuvo-palette-title">{item.title}</span>
        <span className="zuvo-palette-sub">{item.sub}</span>
      </span>
      <span className="zuvo-palette-kind">{item.kind}</span>
    </div>
  );
}

/** The quick jump over machines, screens and commands; the input takes focus when it opens. */
export function CommandPalette({
  palette,
  controls,
}: {
  palette: PaletteModel;
  controls: PaletteControls;
}) {
  const input = useRef<HTMLInputElement>(null);
  const open = palette.display === "flex";
  useEffect(() => {
    if (open) input.current?.focus();
  }, [open]);
  if (!open) return null;
  return (
    <div className="zuvo-palette-backdrop" onClick={controls.closePalette}>
      <div
        className="zuvo-modal zuvo-palette"
        role="dialog"
        aria-label="Search machines and screens"
        data-elev="raise"
        onClick={controls.stop}
      >
        <div className="zuvo-palette-head">
          <span className="ms zuvo-palette-search" aria-hidden="true">
            search
          </span>
          <input
            ref={input}
            data-zuvo="palette-input"
            aria-label="Jump to a machine, fault or screen"
            placeholder="Jump to a machine, fault or screen…"
            autoComplete="off"
            spellCheck={false}
            value={palette.query}
            onChange={(e) => controls.onQuery(e.target.value)}
            onKeyDown={controls.onQueryKey}
          />
          <kbd className="zuvo-palette-esc">ESC</kbd>
        </div>
        <div
          className="zuvo-palette-list"
          role="group"
          aria-label="Results"
          data-testid="palette-results"
        >
          {palette.results.map((item, i) => (
            <PaletteRow key={`${item.kind}:${item.title}:${i}`} item={item} />
          ))}
        </div>
      </div>
    </div>
  );
}
