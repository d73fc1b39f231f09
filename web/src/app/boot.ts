// The page's start: everything the first paint depends on goes onto the document
// synchronously, then the browser-only sign-in routes settle one after another,
// and only then does React draw.
import { installInputGuards } from "../runtime/inputGuards";
import { applyMacGutter, watchMacFullscreen } from "../runtime/macGutter";
import { isDesktopShell } from "../runtime/shell";
import { trackWindowGeometry } from "../runtime/windowGeometry";
import { applyStoredLook } from "../theme/look";
import { applyUiScale, readUiScale } from "../workspace/uiScale";

export type Runtime = "desktop" | "browser";

export const BOOT_FALLBACK_TEXT = "Could not open Vizedov Arozov. Please sign in again.";
export const ROOT_MISSING_TEXT = "#root is missing from index.html";

export interface DocumentPreparation {
  isDesktop: () => boolean;
  applyStoredScale: () => void;
  trackWindowGeometry: () => Promise<unknown>;
  applyMacGutter: () => void;
  watchMacFullscreen: () => Promise<void>;
  applyStoredLook: () => void;
  installInputGuards: () => void;
}

const realPreparation: DocumentPreparation = {
  isDesktop: isDesktopShell,
  applyStoredScale: () => void applyUiScale(readUiScale()),
  trackWindowGeometry: () => trackWindowGeometry(),
  applyMacGutter: () => applyMacGutter(),
  watchMacFullscreen: () => watchMacFullscreen(),
  applyStoredLook: () => applyStoredLook(),
  installInputGuards: () => void installInputGuards(),
};

/** Marks the runtime first, since style rules and every later step read it. */
export function prepareDocument(
  prep: DocumentPreparation = realPreparation,
  root: HTMLElement = document.documentElement,
): Runtime {
  const runtime: Runtime = prep.isDesktop() ? "desktop" : "browser";
  root.setAttribute("data-zuvo-runtime", runtime);
  prep.applyStoredScale();
  if (runtime === "desktop") {
    // The window settles by itself; a failed native query must not hold up the page.
    prep.trackWindowGeometry().catch(() => {});
    prep.applyMacGutter();
    prep.watchMacFullscreen().catch(() => {});
  }
  prep.applyStoredLook();
  if (runtime === "desktop") prep.installInputGuards();
  return runtime;
}

export function bootProblemText(failure: unknown): string {
  return failure instanceof Error && failure.message ? failure.message : BOOT_FALLBACK_TEXT;
}

/** The message goes in as text: it may carry what a server answered. */
export function showBootProblem(root: HTMLElement, message: string): void {
  const doc = root.ownerDocument;
  const problem = doc.createElement("p");
  problem.className = "zuvo-boot-problem";
  problem.setAttribute("role", "alert");
  problem.textContent = message;
  const action = doc.createElement("a");
  action.className = "zuv-btn zuv-btn-m zuv-btn-secondary zuvo-boot-action";
  action.href = "/login";
  action.textContent = "Return to sign in";
  root.replaceChildren(problem, action);
}

export type BootStep = () => Promise<void> | void;

/** Runs each step after the previous one settled; the first failure ends the boot. */
export async function runBootChain(
  steps: readonly BootStep[],
  onProblem: (message: string) => void,
): Promise<void> {
  for (const step of steps) {
    try {
      await step();
    } catch (failure) {
      onProblem(bootProblemText(failure));
      return;
    }
  }
}

/** Where a boot problem is shown: the root element, or the body when the page lacks one. */
export function bootProblemHost(doc: Document = document): HTMLElement {
  return doc.getElementById("root") ?? doc.body;
}
