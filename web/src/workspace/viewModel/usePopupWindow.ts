import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { ShiftInstance } from "../../production/shiftCalendar";
import { finishedShiftsOn, shiftWindowOnDate } from "../../production/shiftCalendar";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import type { PromptRequest } from "../dialog/promptRequest";
import type { Toast } from "../toasts";
import type { ModalRequest } from "../useWorkspaceUiState";
import {
  choosePreviousShift,
  CURRENT_POPUP_WINDOW,
  previousShiftDays,
  PREVIOUS_SHIFT_FAILED_TOAST,
  shouldWarmShiftLists,
  type PopupPreset,
  type PopupWindow,
  type ShiftsOnDate,
} from "./historyPopupWindow";
import { HISTORY_POPUP_KINDS } from "./popupKinds";

export interface PopupWindowInput {
  config: FactoryShiftConfig;
  currentShift: ShiftInstance | undefined;
  nowMs: number;
  gatewayUid: string | null;
  modal: ModalRequest | null;
  /** The cloud's shift lists; none while that client is not in the workspace. */
  shiftsOnDate: ShiftsOnDate | null;
  pushToast: (toast: Omit<Toast, "id">) => void;
  openDialog: (request: PromptRequest) => void;
}

export interface PopupWindowModel {
  window: PopupWindow;
  previousPending: boolean;
  chooseTab: (tab: PopupPreset) => void;
  reset: () => void;
}

export function usePopupWindow(input: PopupWindowInput): PopupWindowModel {
  const [window, setWindow] = useState<PopupWindow>(CURRENT_POPUP_WINDOW);
  const [pendingFor, setPendingFor] = useState<ModalRequest | null>(null);
  // Every tab choice is a new choice; an answer for an older one, or for a closed modal, is dropped.
  const choice = useRef(0);
  const latest = useRef(input);
  latest.current = input;

  const reset = useCallback(() => {
    choice.current += 1;
    setPendingFor(null);
    setWindow(CURRENT_POPUP_WINDOW);
  }, []);

  const choosePrevious = useCallback(async () => {
    const asked = latest.current;
    const modal = asked.modal;
    if (!modal || (pendingFor !== null && pendingFor === modal)) return;
    const mine = ++choice.current;
    setPendingFor(modal);
    const anchorMs = asked.currentShift?.startMs ?? asked.nowMs;
    const days = previousShiftDays(anchorMs);
    const still = () => choice.current === mine && latest.current.modal === modal;
    try {
      const lookup = asked.shiftsOnDate;
      const gateway = asked.gatewayUid;
      const cloud =
        lookup && gateway ? await Promise.all(days.map((day) => lookup(gateway, day))) : [];
      if (!still()) return;
      const shift = choosePreviousShift({
        anchorMs,
        nowMs: latest.current.nowMs,
        config: asked.config,
        days,
        cloud,
      });
      if (shift) setWindow({ preset: "previous", shift });
      else latest.current.pushToast({ ...PREVIOUS_SHIFT_FAILED_TOAST });
    } catch {
      if (still()) latest.current.pushToast({ ...PREVIOUS_SHIFT_FAILED_TOAST });
    } finally {
      if (choice.current === mine) setPendingFor(null);
    }
  }, [pendingFor]);

  const chooseDate = useCallback(() => {
    choice.current += 1;
    setPendingFor(null);
    const mine = choice.current;
    const { openDialog, config, nowMs } = latest.current;
    openDialog({
      kind: "date",
      title: "Pick a day",
      confirmLabel: "Next",
      onConfirm: (answer) => {
        const date = typeof answer === "string" ? answer : "";
        const options = finishedShiftsOn(config, date, nowMs).map((w) => ({
          id: String(w.index),
          label: w.label,
        }));
        openDialog({
          kind: "choose",
          title: "Pick the shift",
          options,
          confirmLabel: "Show",
          onConfirm: (ids) => {
            const index = Number(Array.isArray(ids) ? ids[0] : NaN);
            const bounds = Number.isInteger(index)
              ? shiftWindowOnDate(config, index, date)
              : undefined;
            const label = options.find((o) => o.id === String(index))?.label ?? "";
            if (bounds && choice.current === mine)
              setWindow({ preset: "date", shift: { index, label, date, ...bounds } });
          },
        });
      },
    });
  }, []);

  const chooseTab = useCallback(
    (tab: PopupPreset) => {
      if (tab === "current") reset();
      else if (tab === "date") chooseDate();
      else void choosePrevious();
    },
    [reset, chooseDate, choosePrevious],
  );

  const { modal, gatewayUid, shiftsOnDate, currentShift } = input;
  const open = modal !== null && HISTORY_POPUP_KINDS.has(modal.kind);
  useEffect(() => {
    if (!open || !gatewayUid || !shiftsOnDate || !currentShift) return;
    if (!shouldWarmShiftLists(currentShift, latest.current.nowMs)) return;
    for (const day of previousShiftDays(currentShift.startMs))
      void shiftsOnDate(gatewayUid, day).catch(() => {});
  }, [open, gatewayUid, shiftsOnDate, currentShift]);

  const previousPending = pendingFor !== null && pendingFor === modal;
  return useMemo(
    () => ({ window, previousPending, chooseTab, reset }),
    [window, previousPending, chooseTab, reset],
  );
}
