// The short "Report saved" moment: once per receipt, only for a save the user watched finish.
import { useEffect, useRef, useState } from "react";
import { CELEBRATION_MS } from "./reportWindowTexts";
import type { ReportState, SaveReceipt } from "./reportWorkflow";

export function useSaveCelebration(
  state: ReportState,
  covered: boolean,
  pageHidden: boolean,
): SaveReceipt | null {
  const [shown, setShown] = useState<SaveReceipt | null>(null);
  const seen = useRef<number | null>(null);
  const receipt = state.saveReceipt?.reportId === state.id ? state.saveReceipt : null;
  const blocked = covered || !state.visible || state.saving || pageHidden;

  useEffect(() => {
    if (!receipt || blocked) {
      // A receipt first met while it cannot be shown is spent: showing it later would be stale.
      if (receipt) seen.current = receipt.id;
      setShown(null);
      return;
    }
    if (receipt.id === seen.current) return;
    seen.current = receipt.id;
    setShown(receipt.visibleAtCompletion ? receipt : null);
  }, [receipt, blocked]);

  useEffect(() => {
    if (!shown) return;
    const timer = setTimeout(() => setShown(null), CELEBRATION_MS);
    return () => clearTimeout(timer);
  }, [shown]);

  return shown;
}
