// The Machines card grid as the page draws it: its first row, shared by the Chromium and the
// desktop suites, and whether the rows in view are drawn.
export const GAP_PX = 12;
// The demo factory's machines.
export const FLEET = 40;

/** Waits until the floor's count reads the demo factory's whole fleet. */
export const wholeFleet = (page, timeout) =>
  page
    .locator(".zuvo-kpi-tile", {
      has: page.locator(".zuvo-kpi-label", { hasText: /^ALL MACHINES$/ }),
    })
    .locator(".zuvo-kpi-value", { hasText: new RegExp(`^${FLEET}$`) })
    .waitFor({ timeout });

/** Runs in the page: whether no stand-in of the card grid's skipped rows shows in the scroller. */
export function cardRowsDrawnInView() {
  const scroller = document.querySelector(".zuvo-workspace-scroll");
  if (!scroller) return false;
  const top = scroller.getBoundingClientRect().top;
  const bottom = top + scroller.clientHeight;
  return [...scroller.querySelectorAll(".zuvo-card-rows-skipped")].every((skipped) => {
    const box = skipped.getBoundingClientRect();
    return box.bottom <= top || box.top >= bottom;
  });
}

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
