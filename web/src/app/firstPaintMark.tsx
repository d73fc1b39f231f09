import { useLayoutEffect } from "react";

/** The start-up benchmark and the desktop smoke test read this performance mark. */
export const FIRST_PAINT_MARK = "zuvo-first-paint";

function marked(): boolean {
  return performance.getEntriesByName(FIRST_PAINT_MARK).length > 0;
}

let painted: () => void = () => {};
const firstPainted = new Promise<void>((resolve) => {
  painted = resolve;
});

/** Settles once the first frame has painted: for the work that frame does not need. */
export function afterFirstPaint(): Promise<void> {
  return firstPainted;
}

/** Marks the first frame after React's first commit: the frame that paints the page. */
export function FirstPaintMark(): null {
  useLayoutEffect(() => {
    if (marked()) return painted();
    requestAnimationFrame(() => {
      if (!marked()) performance.mark(FIRST_PAINT_MARK);
      // The frame paints when this callback returns; what waits for it runs after.
      setTimeout(painted, 0);
    });
  }, []);
  return null;
}
