import { useEffect, useRef, type RefObject } from "react";

export const FOCUSABLE_SELECTOR = [
  "button:not([disabled])",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "a[href]",
  '[tabindex]:not([tabindex="-1"])',
].join(",");

const focusablesIn = (container: HTMLElement) => [
  ...container.querySelectorAll<HTMLElement>(FOCUSABLE_SELECTOR),
];

/** Keeps keyboard focus inside a dialog while it is open and gives it back afterwards. */
export function useFocusTrap(container: RefObject<HTMLElement | null>, onClose?: () => void): void {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    const box = container.current;
    if (!box) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!box.closest("[inert]")) (focusablesIn(box)[0] ?? box).focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Tab") return;
      const items = focusablesIn(box);
      if (items.length === 0) {
        event.preventDefault();
        box.focus();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      const active = document.activeElement;
      const inside = active instanceof Node && box.contains(active);
      // A dialog opened over this one keeps its own focus.
      if (
        !inside &&
        active instanceof Element &&
        active.closest('[role="dialog"],[role="alertdialog"]')
      )
        return;
      if (event.shiftKey && (active === first || !inside)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (active === last || !inside)) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      if (closeRef.current) closeRef.current();
      else if (before?.isConnected) before.focus();
    };
  }, [container]);
}
