// What the benches that drive the signed-in app share: the notices it may raise and a wait
// for the page to fall quiet.
/** Closes the "cards moved" notice when it shows, after waiting up to `waitMs` for it. */
export async function dismissCardsMoved(page, waitMs = 0) {
  const gotIt = page.getByRole("button", { name: "Got it" });
  if (waitMs) await gotIt.waitFor({ timeout: waitMs }).catch(() => {});
  // The notice may be replaced while it is clicked; a second look catches the new one.
  if (await gotIt.isVisible().catch(() => false))
    await gotIt.click({ timeout: 5_000 }).catch(() => {});
}

/**
 * Waits until the page has run no long task for `quietMs`: the start-up reads (a shift of
 * history for every gateway) are over and what follows is live updates. Seconds waited.
 */
export async function waitForQuiet(page, quietMs, timeoutMs) {
  return page.evaluate(
    ({ quietMs, timeoutMs }) =>
      new Promise((resolve) => {
        const start = performance.now();
        let lastLong = start;
        const observer = new PerformanceObserver((list) => {
          for (const e of list.getEntries())
            lastLong = Math.max(lastLong, e.startTime + e.duration);
        });
        observer.observe({ type: "longtask", buffered: false });
        const check = setInterval(() => {
          const now = performance.now();
          if (now - lastLong >= quietMs || now - start >= timeoutMs) {
            clearInterval(check);
            observer.disconnect();
            resolve((now - start) / 1000);
          }
        }, 250);
      }),
    { quietMs, timeoutMs },
  );
}
