// Whether the report preview has settled once a page is drawn, as a script for the page under
// test: a fitted page stays inside the paper's host (an overflow brings a scroll bar, a new size
// and another render), and for 1.5 s after it is done the page is neither prepared nor sized
// again.

/** A script expression that resolves, in the page, to "" when settled, else what moved. */
export const previewSettled = `new Promise((resolve) => {
  const host = document.querySelector(".report-paper-host");
  const canvas = document.querySelector(".report-paper canvas");
  if (!host || !canvas) return resolve("no preview");
  const preparing = () => document.querySelector(".report-preview-loading") !== null;
  const size = () => canvas.width + " x " + canvas.height;
  const seen = new Set();
  const asked = performance.now();
  let first = null;
  let done = 0;
  const look = () => {
    const now = performance.now();
    if (first === null) {
      if (!preparing()) {
        first = size();
        done = now;
      } else if (now - asked > 10000) return resolve("the page was still being prepared after 10 s");
      return requestAnimationFrame(look);
    }
    if (host.scrollHeight > host.clientHeight || host.scrollWidth > host.clientWidth)
      seen.add("the page overflows its host (" + host.scrollWidth + " x " + host.scrollHeight +
        " in " + host.clientWidth + " x " + host.clientHeight + ")");
    if (preparing())
      seen.add("the page was prepared again (its host " + host.clientWidth + " x " +
        host.clientHeight + ", " + Math.round(now - done) + " ms after it was done)");
    if (size() !== first) seen.add("the canvas went from " + first + " to " + size());
    if (now - done < 1500) requestAnimationFrame(look);
    else resolve([...seen].join("; "));
  };
  look();
})`;
