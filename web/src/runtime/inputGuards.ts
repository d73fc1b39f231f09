// Makes the page behave like a desktop application: no browser context menu,
// no dragging of page parts, no reload or print shortcuts, and wheel zoom only
// where an element handles the wheel itself.

function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("input, textarea, select")) return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

export function isSuppressedKey(
  e: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey">,
): boolean {
  if (e.key === "F5") return true;
  if (!(e.ctrlKey || e.metaKey)) return false;
  const key = e.key.toLowerCase();
  return key === "r" || (key === "p" && !e.shiftKey);
}

/** Installs the guards on the document; answers their removal. */
export function installInputGuards(doc: Document = document): () => void {
  const unlessTextField = (e: Event) => {
    if (!isTextField(e.target)) e.preventDefault();
  };
  const onKey = (e: KeyboardEvent) => {
    if (isSuppressedKey(e)) e.preventDefault();
  };
  const onWheel = (e: WheelEvent) => {
    if (e.target instanceof Element && e.target.closest("[data-wheel-zoom]")) e.preventDefault();
  };
  doc.addEventListener("contextmenu", unlessTextField);
  doc.addEventListener("dragstart", unlessTextField);
  doc.addEventListener("keydown", onKey, { capture: true });
  doc.addEventListener("wheel", onWheel, { capture: true, passive: false });
  return () => {
    doc.removeEventListener("contextmenu", unlessTextField);
    doc.removeEventListener("dragstart", unlessTextField);
    doc.removeEventListener("keydown", onKey, { capture: true });
    doc.removeEventListener("wheel", onWheel, { capture: true });
  };
}
