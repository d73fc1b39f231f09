// The history dialog's hold on the focus: the background goes inert while it is open, a dialog
// over it takes the focus away and gives it back, and the opener gets it again on closing.
import { useEffect, useRef, type RefObject } from "react";
import { holdInert } from "../../runtime/inertHolds";

const CYCLED = [
  "button:not([disabled])",
  // The recorded days' cells: a day without hours is not focusable.
  '[role="button"][tabindex="0"]',
  '[role="separator"][tabindex]:not([tabindex="-1"])',
  "a[href]",
].join(",");

export interface HistoryFocusInput {
  dialogRef: RefObject<HTMLElement | null>;
  backgroundRef: RefObject<HTMLElement | null>;
  /** The dialog is on screen, not leaving. */
  open: boolean;
  covered: boolean;
  onClose: () => void;
}

export function useHistoryFocus({
  dialogRef,
  backgroundRef,
  open,
  covered,
  onClose,
}: HistoryFocusInput): void {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // Declared before the opening hold, so a close while covered still ends on the opener.
  useEffect(() => {
    const dialog = dialogRef.current;
    if (!open || !covered || !dialog) return undefined;
    const active = document.activeElement;
    const kept = active instanceof HTMLElement && dialog.contains(active) ? active : null;
    dialog.setAttribute("inert", "");
    return () => {
      dialog.removeAttribute("inert");
      const now = document.activeElement;
      if ((now === null || now === document.body || now === dialog) && kept?.isConnected)
        kept.focus();
    };
  }, [dialogRef, open, covered]);

  useEffect(() => {
    if (!open) return undefined;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const background = backgroundRef.current;
    const release = background ? holdInert(background) : null;
    dialogRef.current?.focus();
    return () => {
      release?.();
      if (before?.isConnected) before.focus();
    };
  }, [dialogRef, backgroundRef, open]);

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!open || covered || !dialog) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        // The workspace's own Escape (which clears the selection) must not follow.
        event.preventDefault();
        event.stopPropagation();
        closeRef.current();
        return;
      }
      if (event.key !== "Tab") return;
      const items = [...dialog.querySelectorAll<HTMLElement>(CYCLED)];
      if (items.length === 0) return;
      const at = items.indexOf(document.activeElement as HTMLElement);
      const next = event.shiftKey
        ? at <= 0
          ? items.length - 1
          : at - 1
        : at < 0 || at === items.length - 1
          ? 0
          : at + 1;
      event.preventDefault();
      items[next].focus();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [dialogRef, open, covered]);
}
