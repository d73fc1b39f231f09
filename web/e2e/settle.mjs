// What a screen draws once its first reads are in.
const SETTLED_MS = 30_000;

/**
 * Waits until nothing on the page says it is still loading and no entrance is running (a fade
 * or slide still running would be judged at its passing colours and sizes); a screen that keeps
 * loading is judged as it is.
 */
export async function settle(page) {
  await page
    .waitForFunction(
      () =>
        document.querySelectorAll('[aria-busy="true"], .zuvo-skeleton').length === 0 &&
        document
          .getAnimations()
          .every(
            (animation) =>
              animation.playState !== "running" ||
              animation.effect?.getComputedTiming().iterations === Infinity,
          ),
      null,
      { timeout: SETTLED_MS },
    )
    .catch(() => {});
}
