// The wizard's state: preparing (the saved progress on its way), the step, the claims, the WiFi
// map and the shift draft; every move is saved.
import { useCallback, useEffect, useRef, useState } from "react";
import type { ShiftDraft } from "../../production/shiftPlan";
import {
  completeOnboarding,
  loadOnboardingProgress,
  saveOnboardingProgress,
  type OnboardingProgress,
  type WifiDone,
} from "./onboardingProgress";
import { LAST_STEP, mergeLateProgress, PREPARING_SLOW_MS, PREPARING_STUCK_MS } from "./wizardRules";

export type PreparingWait = "fine" | "slow" | "stuck";

export interface WizardProgress {
  load: () => Promise<OnboardingProgress>;
  save: (step: number, wifiDone?: WifiDone) => Promise<void>;
  complete: () => Promise<void>;
}

const cloudProgress: WizardProgress = {
  load: () => loadOnboardingProgress(),
  save: (step, wifiDone) => saveOnboardingProgress(step, wifiDone),
  complete: () => completeOnboarding(),
};

export interface WizardState {
  step: number;
  wait: PreparingWait;
  displayName: string;
  factoryName: string;
  claimed: string[];
  wifiDone: WifiDone;
  shiftDraft: ShiftDraft;
}

const EMPTY_DRAFT: ShiftDraft = { count: null, rows: [], noShift: [], timezone: "" };

export function useOnboardingWizard(
  displayName: string,
  onDone: () => Promise<void>,
  progress: WizardProgress = cloudProgress,
) {
  const [state, setState] = useState<WizardState>({
    step: 0,
    wait: "fine",
    displayName,
    factoryName: "",
    claimed: [],
    wifiDone: {},
    shiftDraft: EMPTY_DRAFT,
  });
  const startedAnyway = useRef(false);
  const stateRef = useRef(state);
  stateRef.current = state;
  const progressRef = useRef(progress);
  const onDoneRef = useRef(onDone);
  onDoneRef.current = onDone;

  const finish = useCallback(async () => {
    await progressRef.current.complete();
    await onDoneRef.current();
  }, []);

  useEffect(() => {
    let live = true;
    const slow = setTimeout(
      () => setState((s) => (s.wait === "fine" ? { ...s, wait: "slow" } : s)),
      PREPARING_SLOW_MS,
    );
    const stuck = setTimeout(() => setState((s) => ({ ...s, wait: "stuck" })), PREPARING_STUCK_MS);
    const stopTimers = () => {
      clearTimeout(slow);
      clearTimeout(stuck);
    };
    progressRef.current.load().then(
      (loaded) => {
        if (!live) return;
        stopTimers();
        if (startedAnyway.current) {
          setState((s) => ({ ...s, ...mergeLateProgress(s, loaded) }));
          return;
        }
        setState((s) => ({
          ...s,
          wait: "fine",
          claimed: loaded.claimed,
          wifiDone: loaded.wifiDone,
          displayName: loaded.displayName || s.displayName,
          factoryName: loaded.factoryName,
          step: Math.min(loaded.step, LAST_STEP),
        }));
        if (loaded.step > LAST_STEP) void finish().catch(() => {});
      },
      () => {
        if (!live) return;
        stopTimers();
        setState((s) => ({ ...s, wait: "fine", step: s.step === 0 ? 1 : s.step }));
      },
    );
    return () => {
      live = false;
      stopTimers();
    };
  }, [finish]);

  const goTo = useCallback((step: number, wifiDone?: WifiDone) => {
    setState((s) => ({ ...s, step, wifiDone: wifiDone ?? s.wifiDone }));
    void progressRef.current.save(step, wifiDone ?? stateRef.current.wifiDone);
  }, []);

  const startAnyway = useCallback(() => {
    startedAnyway.current = true;
    setState((s) => ({ ...s, wait: "fine", step: 1 }));
  }, []);

  const addClaim = useCallback((gatewayId: string) => {
    setState((s) =>
      s.claimed.includes(gatewayId) ? s : { ...s, claimed: [...s.claimed, gatewayId] },
    );
    void progressRef.current.save(2, stateRef.current.wifiDone);
  }, []);

  const markWifiDone = useCallback((gatewayId: string) => {
    const map = { ...stateRef.current.wifiDone, [gatewayId]: true };
    setState((s) => ({ ...s, wifiDone: map }));
    void progressRef.current.save(3, map);
  }, []);

  const setShiftDraft = useCallback(
    (shiftDraft: ShiftDraft) => setState((s) => ({ ...s, shiftDraft })),
    [],
  );

  return { state, goTo, startAnyway, addClaim, markWifiDone, setShiftDraft, finish };
}
