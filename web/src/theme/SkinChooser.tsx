import {
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
  type MouseEvent,
} from "react";
import { createPortal } from "react-dom";
import { SKINS, type ResolvedTheme, type SkinId } from "./skins";
import { skinThemeVars } from "./tokens";
import { runSkinTransition } from "./skinTransition";

export const SKIN_SLOT_ID = "zuvo-skin-slot";

export interface SkinChooserProps {
  skin: SkinId;
  setSkin: (skin: SkinId) => void;
  theme: ResolvedTheme;
}

// The miniature carries no elevation markers: the page's own skin rules would
// restyle it, so it draws from its own token set alone.
function MiniPanel({ skin, theme }: { skin: SkinId; theme: ResolvedTheme }) {
  const vars = skinThemeVars(skin, theme) as unknown as CSSProperties;
  return (
    <div className="zuvo-skin-mini" style={vars} data-theme={theme}>
      <div className="zuvo-skin-mini-strip">
        <span className="zuvo-skin-mini-num">1,200</span>
        <span className="zuvo-skin-mini-run">RUN</span>
      </div>
      <div className="zuvo-skin-mini-bar">
        <span style={{ width: "62%" }} />
      </div>
      <div className="zuvo-skin-mini-tiles">
        {["speed", "settings", "notifications"].map((icon) => (
          <span key={icon} className="zuvo-skin-mini-tile">
            <span className="ms" aria-hidden="true">
              {icon}
            </span>
          </span>
        ))}
      </div>
    </div>
  );
}

export function gridColumns(grid: HTMLElement | null): number {
  if (!grid) return 1;
  const template = getComputedStyle(grid).gridTemplateColumns;
  const count = template && template !== "none" ? template.trim().split(/\s+/).length : 1;
  return Math.max(1, count);
}

/** Arrow-key target within the chooser grid, clamped to the ends without wrapping. */
export function nextSkinIndex(
  key: string,
  index: number,
  columns: number,
  count: number,
): number | null {
  const step = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: columns, ArrowUp: -columns }[key];
  if (step === undefined) return null;
  return Math.min(count - 1, Math.max(0, index + step));
}

/** The skin cards of the Settings page, drawn into its slot when the page has one. */
export function SkinChooser({ skin, setSkin, theme }: SkinChooserProps) {
  const [slot, setSlot] = useState<HTMLElement | null>(null);
  const grid = useRef<HTMLDivElement>(null);

  // The settings page may open long after the chooser mounted; watch for its slot.
  useEffect(() => {
    const find = () => setSlot(document.getElementById(SKIN_SLOT_ID));
    find();
    if (typeof MutationObserver !== "function") return;
    const watcher = new MutationObserver(find);
    watcher.observe(document.body, { childList: true, subtree: true });
    return () => watcher.disconnect();
  }, []);

  if (!slot) return null;

  const choose = (id: SkinId, event?: MouseEvent) => {
    const point = event && event.detail > 0 ? { x: event.clientX, y: event.clientY } : undefined;
    runSkinTransition(() => setSkin(id), point);
  };

  const onKeyDown = (event: KeyboardEvent, index: number) => {
    const next = nextSkinIndex(event.key, index, gridColumns(grid.current), SKINS.length);
    if (next === null || next === index) return;
    event.preventDefault();
    grid.current?.querySelectorAll<HTMLElement>("[role=radio]")[next]?.focus();
  };

  return createPortal(
    <div className="zuvo-skin-chooser" data-theme={theme}>
      <div className="zuvo-skin-heading" id="zuvo-skin-heading">
        Theme
      </div>
      <div ref={grid} className="zuvo-skin-grid" role="radiogroup" aria-label="Theme">
        {SKINS.map((info, index) => {
          const chosen = info.id === skin;
          return (
            <button
              key={info.id}
              type="button"
              role="radio"
              aria-checked={chosen}
              aria-label={`${info.label} — ${info.blurb}`}
              title={info.blurb}
              tabIndex={chosen ? 0 : -1}
              className="zuvo-skin-card dcv-h9"
              data-chosen={chosen || undefined}
              onClick={(e) => choose(info.id, e)}
              onKeyDown={(e) => onKeyDown(e, index)}
            >
              <span className="zuvo-skin-preview">
                <MiniPanel skin={info.id} theme="dark" />
                <span className="zuvo-skin-preview-light">
                  <MiniPanel skin={info.id} theme="light" />
                </span>
              </span>
              <span className="zuvo-skin-label">
                {info.label}
                {chosen && (
                  <span className="zuvo-skin-badge">
                    <span className="ms" aria-hidden="true">
                      check
                    </span>
                  </span>
                )}
              </span>
            </button>
          );
        })}
      </div>
    </div>,
    slot,
  );
}
