// Several overlays may hold the same background inert at once: the element is inert while any
// holds it, and gets back the state it had before the first hold when the last one lets go.
const holds = new WeakMap<Element, { count: number; wasInert: boolean }>();

/** Makes `element` inert; the returned release undoes this hold once. */
export function holdInert(element: Element): () => void {
  const held = holds.get(element);
  if (held) held.count += 1;
  else holds.set(element, { count: 1, wasInert: element.hasAttribute("inert") });
  element.setAttribute("inert", "");
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const current = holds.get(element);
    if (!current) return;
    current.count -= 1;
    if (current.count > 0) return;
    holds.delete(element);
    if (!current.wasInert) element.removeAttribute("inert");
  };
}
