// The wall's own clocks: the page that turns by itself, and the stillness that hides the controls.
import { useEffect, useState } from "react";

export const TV_PAGE_MS = 15_000;
export const TV_IDLE_MS = 4_000;

/** The page shown; it turns every `TV_PAGE_MS` while there are pages to turn and nothing is zoomed. */
export function useTvPage(
  pages: number,
  paused: boolean,
  resetKey: string,
): [number, (page: number) => void] {
  const [page, setPage] = useState(0);
  const [shownFor, setShownFor] = useState(resetKey);
  if (shownFor !== resetKey) {
    setShownFor(resetKey);
    setPage(0);
  }
  const shown = Math.min(page, pages - 1);
  useEffect(() => {
    if (pages < 2 || paused) return undefined;
    const timer = setInterval(
      () => setPage((p) => (Math.min(p, pages - 1) + 1) % pages),
      TV_PAGE_MS,
    );
    return () => clearInterval(timer);
  }, [pages, paused]);
  return [Math.max(0, shown), setPage];
}

/** True after `TV_IDLE_MS` without pointer movement, a press or a key. */
export function useTvStillness(): boolean {
  const [still, setStill] = useState(false);
  useEffect(() => {
    let timer = setTimeout(() => setStill(true), TV_IDLE_MS);
    const wake = () => {
      clearTimeout(timer);
      setStill(false);
      timer = setTimeout(() => setStill(true), TV_IDLE_MS);
    };
    const events = ["pointermove", "pointerdown", "keydown"] as const;
    for (const name of events) window.addEventListener(name, wake, true);
    return () => {
      clearTimeout(timer);
      for (const name of events) window.removeEventListener(name, wake, true);
    };
  }, []);
  return still;
}
