// The card grid's drawn rows, following its scroll container and its width. Only a change of
// the drawn rows renders again: a scroll inside one row does not.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import {
  allCards,
  cardRowParts,
  FIRST_DRAW_CARDS,
  gridColumnCount,
  type CardBand,
  type CardRowLayout,
  type CardRowPart,
} from "./cardRowWindow";
import { scrollParent } from "../../theme/scrollParent";

type Seen =
  | { kind: "first" }
  /** Nothing is laid out (a page without layout): every card is drawn. */
  | { kind: "unlaid" }
  | { kind: "laid"; layout: CardRowLayout; band: CardBand };

function measure(grid: HTMLElement): Seen | null {
  const win = grid.ownerDocument.defaultView;
  const card = grid.querySelector<HTMLElement>(":scope > [data-drag-key]");
  if (!win || !card) return null;
  const box = grid.getBoundingClientRect();
  const rowHeight = card.offsetHeight;
  if (!(rowHeight > 0) || !(box.width > 0)) return { kind: "unlaid" };
  const style = win.getComputedStyle(grid);
  const cols = gridColumnCount(style.gridTemplateColumns, box.width);
  const gap = Number.parseFloat(style.rowGap) || 0;
  const scroller = scrollParent(grid, win);
  const viewTop = scroller ? scroller.getBoundingClientRect().top : 0;
  const viewBottom = scroller ? viewTop + scroller.clientHeight : win.innerHeight;
  // Whole rows only, so a scroll within a row hands back the same band.
  const pitch = rowHeight + gap;
  const row = (px: number) => Math.floor((px - box.top) / pitch) * pitch;
  return {
    kind: "laid",
    layout: { cols, rowHeight, gap },
    band: { top: row(viewTop), bottom: row(viewBottom) },
  };
}

function sameSeen(a: Seen, b: Seen): boolean {
  if (a.kind !== "laid" || b.kind !== "laid") return a.kind === b.kind;
  const [x, y] = [a.layout, b.layout];
  return (
    x.cols === y.cols &&
    x.rowHeight === y.rowHeight &&
    x.gap === y.gap &&
    a.band.top === b.band.top &&
    a.band.bottom === b.band.bottom
  );
}

/** The parts of a grid of `count` cards; the cards at `keep` are drawn wherever they are. */
export function useCardRowWindow(
  gridRef: RefObject<HTMLElement>,
  count: number,
  keep: readonly number[],
): CardRowPart[] {
  const [seen, setSeen] = useState<Seen>({ kind: "first" });
  const update = useRef(() => {});
  update.current = () => {
    const grid = gridRef.current;
    const next = grid ? measure(grid) : null;
    if (next) setSeen((last) => (sameSeen(last, next) ? last : next));
  };

  // Before the first paint, so the page never shows the first draw's rows in the wrong place.
  useLayoutEffect(() => update.current(), [count, seen.kind]);

  useEffect(() => {
    const grid = gridRef.current;
    const win = grid?.ownerDocument.defaultView;
    if (!grid || !win) return;
    const onChange = () => update.current();
    const scroller = scrollParent(grid, win) ?? win;
    scroller.addEventListener("scroll", onChange, { passive: true });
    win.addEventListener("resize", onChange);
    const resizes = typeof ResizeObserver === "function" ? new ResizeObserver(onChange) : null;
    resizes?.observe(grid);
    return () => {
      scroller.removeEventListener("scroll", onChange);
      win.removeEventListener("resize", onChange);
      resizes?.disconnect();
    };
  }, [gridRef]);

  const keepKey = keep.join(",");
  return useMemo(() => {
    if (seen.kind === "unlaid") return allCards(count);
    if (seen.kind === "first") return allCards(Math.min(count, FIRST_DRAW_CARDS));
    return cardRowParts(count, seen.layout, seen.band, keep);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `keepKey` stands for the kept indexes' content.
  }, [count, seen, keepKey]);
}
