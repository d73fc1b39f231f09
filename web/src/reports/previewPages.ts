// Which pages of the preview keep what the PDF library built to draw them (their operator
// lists, decoded images and fonts): the pages near the one shown. A page further away gives all
// of it back and is drawn afresh when it is shown again, so paging through a long report leaves
// the heap where it was.

export const PAGES_KEPT_AROUND = 2;

/** The pages of `held` to give back once `shown` is the page on screen, lowest first. */
export function pagesToRelease(held: Iterable<number>, shown: number): number[] {
  return [...held]
    .filter((page) => Math.abs(page - shown) > PAGES_KEPT_AROUND)
    .sort((a, b) => a - b);
}
