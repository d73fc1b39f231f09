// The first row of the Machines card grid as the page draws it; shared by the Chromium and the
// desktop suites.
export const GAP_PX = 12;

/** Runs in the page: the grid's box, its first row of cards and how many 348 px columns fit. */
export function cardRowGeometry() {
  const grid = document.querySelector(".zuvo-machine-grid");
  const cards = [...(grid?.querySelectorAll(":scope > .zuvo-machine-card[data-drag-key]") ?? [])];
  const box = grid?.getBoundingClientRect();
  if (!grid || !box || cards.length === 0) return { cards: 0, fits: 0, gridRight: 0, lastRight: 0 };
  const top = cards[0].getBoundingClientRect().top;
  const row = cards.filter((card) => Math.abs(card.getBoundingClientRect().top - top) < 1);
  return {
    cards: row.length,
    fits: Math.max(1, Math.floor((box.width + 12) / 360)),
    gridWidth: box.width,
    cardWidth: row[0].getBoundingClientRect().width,
    gridRight: box.right,
    lastRight: row.at(-1).getBoundingClientRect().right,
  };
}
