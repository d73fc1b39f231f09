/**
 * A click that opens a layer is taken once. The second click of a double click lands on whatever
 * the first one uncovered (the page under a closed dialog) and would open a layer of its own.
 */
export function pressOnce<E extends { detail: number }>(run: (event: E) => void) {
  return (event: E) => {
    if (event.detail > 1) return;
    run(event);
  };
}
