/**
 * The nearest ancestor that scrolls vertically. With `scrollingOnly`, only one whose content is
 * taller than it: the one a drag can actually move.
 */
export function scrollParent(
  element: Element,
  win: Window,
  scrollingOnly = false,
): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = win.getComputedStyle(node).overflowY;
    if (
      (overflow === "auto" || overflow === "scroll") &&
      (!scrollingOnly || node.scrollHeight > node.clientHeight)
    )
      return node;
  }
  return null;
}
