import { useLayoutEffect } from "react";

/** The start-up benchmark and the desktop smoke test read this performance mark. */
export const FIRST_PAINT_MARK = "zuvo-first-paint";

function marked(): boolean {
  return performance.getEntriesByName(FIRST_PAINT_MARK).length > 0;
}

/** Marks the first frame after React's first commit: the frame that paints the page. */
export function FirstPaintMark(): null {
  useLayoutEffect(() => {
    if (marked()) return;
    requestAnimationFrame(() => {
      if (!marked()) performance.mark(FIRST_PAINT_MARK);
    });
  }, []);
  return null;
}
