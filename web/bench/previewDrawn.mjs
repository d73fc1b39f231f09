// When the report preview has drawn a page, as a script for the page under test: the page field
// shows it, its canvas has a size, its text layer holds text and nothing is being prepared.

/** A script expression that resolves, in the page, to `performance.now()` once `page` is drawn. */
export const pageDrawn = (page) => `new Promise((resolve) => {
  const check = () => {
    const field = document.querySelector('input[aria-label="Page number"]');
    const canvas = document.querySelector(".report-paper canvas");
    const text = document.querySelector(".textLayer");
    if (field && Number(field.value) === ${page} && canvas && canvas.width > 0 && text && text.childElementCount > 0 && !document.querySelector(".report-preview-loading"))
      resolve(performance.now());
    else requestAnimationFrame(check);
  };
  check();
})`;

/** The median and the worst of a list of times. */
export function spread(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)] ?? NaN, worst: sorted.at(-1) ?? NaN };
}
