import type { CSSProperties } from "react";
import { isDesktopShell } from "./shell";
import { isMacPlatform } from "./platform";
import { windowControls } from "./windowControls";
import "./windowButtons.css";

const BUTTON_STYLE: CSSProperties = { width: 30, height: 30, borderRadius: 9 };

export interface WindowActions {
  minimize: () => void;
  toggleMaximize: () => void;
  close: () => void;
}

const BUTTONS = [
  { label: "Minimise", icon: "remove", glyph: undefined, extra: "", action: "minimize" },
  { label: "Maximise", icon: "crop_square", glyph: 13, extra: "", action: "toggleMaximize" },
  {
    label: "Close",
    icon: "close",
    glyph: undefined,
    extra: " zuvo-chrome-btn-close",
    action: "close",
  },
] as const;

/**
 * The window's own buttons where the system draws none (the shell on Windows and
 * Linux). A caller may put its own step in front of an action, as the workspace
 * does before the window first closes to the tray.
 */
export function WindowButtons({ actions = windowControls }: { actions?: WindowActions }) {
  if (!isDesktopShell() || isMacPlatform()) return null;
  return (
    <span className="zuvo-chrome-btns">
      {BUTTONS.map((b) => (
        <button
          key={b.label}
          type="button"
          className={`zuvo-chrome-btn${b.extra}`}
          title={b.label}
          aria-label={b.label}
          style={BUTTON_STYLE}
          onClick={() => actions[b.action]()}
        >
          <span
            className="ms"
            aria-hidden="true"
            style={b.glyph ? { fontSize: b.glyph } : undefined}
          >
            {b.icon}
          </span>
        </button>
      ))}
    </span>
  );
}
