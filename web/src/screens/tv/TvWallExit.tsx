import "./tvWallExit.css";
import { useEffect, useRef } from "react";

/**
 * The TV wall's layer until the wall itself lands: it covers the workspace and always offers the way
 * back, by its button, Escape or F9, since the workspace's own shortcuts are off in TV mode.
 */
export function TvWallExit({ onClose }: { onClose: () => void }) {
  const button = useRef<HTMLButtonElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    button.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      if (event.key !== "Escape" && event.key !== "F9") return;
      event.preventDefault();
      close.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div className="zuvo-tv" data-testid="tv-wall">
      <div className="zuvo-tv-controls">
        <button ref={button} type="button" className="zuvo-tv-control" onClick={onClose}>
          <kbd>Esc</kbd> Leave TV mode
        </button>
      </div>
    </div>
  );
}
