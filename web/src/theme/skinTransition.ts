import { prefersReducedMotion } from "./motion/reducedMotion";

const EASE = "cubic-bezier(.37,0,.63,1)";
const DIM_MS = 340;
const RETURN_MS = 560;
const SAFETY_MS = DIM_MS + RETURN_MS + 900;
export const BLOOM_ID = "zuvo-skin-bloom";

interface Running {
  cancel: () => void;
}

let running: Running | null = null;

function removeBloom(): void {
  document.getElementById(BLOOM_ID)?.remove();
}

function makeBloom(x: number, y: number): HTMLElement | null {
  try {
    const w = window.innerWidth;
    const h = window.innerHeight;
    const radius = Math.max(
      Math.hypot(x, y),
      Math.hypot(w - x, y),
      Math.hypot(x, h - y),
      Math.hypot(w - x, h - y),
    );
    const bloom = document.createElement("div");
    bloom.id = BLOOM_ID;
    bloom.setAttribute("aria-hidden", "true");
    Object.assign(bloom.style, {
      position: "fixed",
      left: `${x - radius}px`,
      top: `${y - radius}px`,
      width: `${radius * 2}px`,
      height: `${radius * 2}px`,
      borderRadius: "50%",
      pointerEvents: "none",
      zIndex: "2147483647",
      opacity: "0",
      background:
        "radial-gradient(circle, color-mix(in srgb, var(--cy) 55%, transparent), color-mix(in srgb, var(--cy) 18%, transparent) 45%, transparent 72%)",
    });
    document.body.appendChild(bloom);
    bloom.animate(
      [
        { opacity: 0, transform: "scale(.3)" },
        { opacity: 0.34, transform: "scale(1.26)", offset: 0.38 },
        { opacity: 0, transform: "scale(2.2)" },
      ],
      { duration: DIM_MS + RETURN_MS, easing: EASE, fill: "forwards" },
    );
    return bloom;
  } catch {
    removeBloom();
    return null;
  }
}

/** Cancels a running skin transition and puts the root back as it was. */
export function cancelSkinTransition(): void {
  running?.cancel();
  running = null;
}

/**
 * Swaps the skin behind a short dim-and-bloom from the given point, or at once
 * when there is nothing to animate or the user asked for less motion.
 */
export function runSkinTransition(apply: () => void, point?: { x: number; y: number }): void {
  cancelSkinTransition();
  const root = document.getElementById("root");
  if (!root || prefersReducedMotion() || typeof root.animate !== "function") {
    apply();
    return;
  }
  const x = point?.x ?? window.innerWidth / 2;
  const y = point?.y ?? window.innerHeight / 2;
  let cancelled = false;
  let applied = false;
  const applyOnce = () => {
    if (applied) return;
    applied = true;
    apply();
  };
  const cancel = () => {
    cancelled = true;
    clearTimeout(safety);
    for (const a of root.getAnimations?.() ?? []) a.cancel();
    root.style.opacity = "";
    root.style.transform = "";
    root.style.willChange = "";
    removeBloom();
  };
  running = { cancel };
  // A stalled animation must not swallow the user's choice.
  const safety = setTimeout(() => {
    if (running?.cancel !== cancel) return;
    cancelSkinTransition();
    applyOnce();
  }, SAFETY_MS);

  makeBloom(x, y);
  root.style.willChange = "opacity, transform";
  let dim: Animation;
  try {
    dim = root.animate(
      [
        { opacity: 1, transform: "scale(1)" },
        { opacity: 0.45, transform: "scale(.994)" },
      ],
      { duration: DIM_MS, easing: EASE, fill: "forwards" },
    );
  } catch {
    cancel();
    running = null;
    applyOnce();
    return;
  }
  dim.onfinish = () => {
    if (cancelled) return;
    applyOnce();
    const back = root.animate(
      [
        { opacity: 0.45, transform: "scale(.994)" },
        { opacity: 1, transform: "scale(1)" },
      ],
      { duration: RETURN_MS, easing: EASE, fill: "forwards" },
    );
    back.onfinish = () => {
      if (cancelled) return;
      clearTimeout(safety);
      for (const a of root.getAnimations?.() ?? []) a.cancel();
      root.style.willChange = "";
      removeBloom();
      if (running?.cancel === cancel) running = null;
    };
  };
}
