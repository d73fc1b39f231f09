// What the floor-alert suites share: a page-side recorder of the toasts shown and the chime
// played, and the stored fleet-event log.

export const FLEET_EVENT_LOG_PREFIX = "zuvo.app.fleetEvents.v1.";

/**
 * Runs in the page before its own scripts (an init script): every toast that appears is kept
 * as "title | body" in `__zuvoToasts`, with the page's time it first showed by that text in
 * `__zuvoToastTimes`; every start of a sound is counted in `__zuvoChimePlays`.
 */
export function recordToastsAndChime() {
  globalThis.__zuvoChimePlays = 0;
  const counted = (proto, name) => {
    const original = proto?.[name];
    if (typeof original !== "function") return;
    proto[name] = function (...args) {
      globalThis.__zuvoChimePlays += 1;
      return original.apply(this, args);
    };
  };
  counted(globalThis.AudioBufferSourceNode?.prototype, "start");
  counted(globalThis.HTMLMediaElement?.prototype, "play");
  const toasts = (globalThis.__zuvoToasts = []);
  const shownAt = (globalThis.__zuvoToastTimes = {});
  new MutationObserver(() => {
    for (const toast of document.querySelectorAll(".zuvo-toast")) {
      const title = toast.querySelector(".zuvo-toast-title")?.textContent ?? "";
      const body = toast.querySelector(".zuvo-toast-body")?.textContent ?? "";
      const text = `${title} | ${body}`;
      if (toasts.includes(text)) continue;
      toasts.push(text);
      shownAt[text] = Date.now();
    }
  }).observe(document, { subtree: true, childList: true });
}

/** Runs in the page: every logged fleet event of every factory. */
export function storedFleetEvents(prefix) {
  return Object.keys(localStorage)
    .filter((key) => key.startsWith(prefix))
    .flatMap((key) => JSON.parse(localStorage.getItem(key) ?? "[]"));
}
