import type { CSSProperties } from "react";
import { isDesktopShell } from "./shell";
import { isMacPlatform } from "./platform";
import { windowControls } from "./windowControls";

const BUTTON_STYLE: CSSProperties = { width: 30, height: 30, borderRadius: 9 };

const BUTTONS = [
  { label: "Minimise", icon: "remove", glyph: undefined, extra: "", action: windowControls.minimize },
  { label: "Maximise", icon: "crop_square", glyph: 13, extra: "", action: windowControls.toggleMaximize },
  { label: "Close", icon: "close", glyph: undefined, extra: " zuvo-chrome-btn-close", action: windowControls.close },
];

/** The window's own buttons where the system draws none (the shell on Windows and Linux). */
export function WindowButtons() {
  if (!isDesktopShell() || isMacPlatform()) return null;
  return (
    <>
      {BUTTONS.map((b) => (
        <button
          key={b.label}
          type="button"
          className={`zuvo-chrome-btn${b.extra}`}
          title={b.label}
          aria-label={b.label}
          style={BUTTON_STYLE}
          onClick={b.action}
        >
          <span className="material-symbols-rounded" aria-hidden="true" style={b.glyph ? { fontSize: b.glyph } : undefined}>
            {b.icon}
          </span>
        </button>
      ))}
    </>
  );
}
