export type ToastKind = "fault" | "error" | "info" | "success";

export interface Toast {
  id: string;
  kind: ToastKind;
  title: string;
  body: string;
}

export interface ToastView {
  id: string;
  title: string;
  body: string;
  icon: "warning" | "info" | "check_circle";
  color: string;
  chip: string;
  dismiss: () => void;
}

export const TOAST_LIMIT = 2;
export const TOAST_MS = 5000;

let toastCounter = 0;

/** Ids rise for the whole page life so a late timer can never hit a newer toast. */
export function nextToastId(): string {
  toastCounter += 1;
  return `t${toastCounter}`;
}

export function enqueueToast(queue: readonly Toast[], toast: Toast): Toast[] {
  return [...queue, toast].slice(-TOAST_LIMIT);
}

export function toastView(toast: Toast, dismiss: (id: string) => void): ToastView {
  const alarm = toast.kind === "fault" || toast.kind === "error";
  const info = toast.kind === "info";
  return {
    id: toast.id,
    title: toast.title,
    body: toast.body,
    icon: alarm ? "warning" : info ? "info" : "check_circle",
    color: alarm ? "var(--flt)" : info ? "var(--cy)" : "var(--run)",
    chip: alarm ? "rgba(234,179,8,.14)" : info ? "rgba(0,212,255,.13)" : "rgba(16,185,129,.14)",
    dismiss: () => dismiss(toast.id),
  };
}
