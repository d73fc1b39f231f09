// The desktop notifier: decides, limits and sends pop-ups, and remembers per factory what it
// already showed. Inside the desktop shell only; in a browser every door does nothing.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  notificationPermission,
  notificationsAvailable,
  ensurePermission,
  notifyDesktop,
  requestNotificationPermission,
  sendDesktopNotification,
} from "./desktopNotifications";
import {
  FRESH_BURST,
  limitBurst,
  localClockText,
  notifyDecision,
  type BurstState,
  type NotificationItem,
} from "./notificationDecisions";
import {
  EMPTY_LEDGER,
  beginSubmitting,
  cancelSubmitting,
  hasHandled,
  isIncidentId,
  loadLedger,
  recordSeen,
  settleSubmitting,
  storeLedger,
  type NotificationLedger,
} from "./notificationLedger";
import type { NotifyPrefs } from "./notifyPrefs";

export const TEST_NOTIFICATION = {
  title: "Zuvo Vizedov Arozov",
  body: "This is what a floor alert looks like. If you can see this, alerts are reaching you.",
};

export interface DesktopNotifier {
  announce: (items: readonly NotificationItem[]) => void;
  markSeen: (items: readonly NotificationItem[]) => void;
  supported: boolean | null;
  permission: boolean | null;
  sendTest: () => Promise<boolean>;
  requestPermission: () => Promise<void>;
}

/** One factory's run of the notifier; answers of an older generation are dropped. */
interface Generation {
  factoryId: string;
  enabled: boolean;
  ledger: NotificationLedger;
  inFlight: Set<string>;
  burst: BurstState;
}

function newGeneration(factoryId: string, enabled: boolean): Generation {
  return {
    factoryId,
    enabled,
    ledger: enabled ? loadLedger(factoryId) : EMPTY_LEDGER,
    inFlight: new Set(),
    burst: FRESH_BURST,
  };
}

export function useDesktopNotifier(
  prefs: NotifyPrefs,
  windowHidden: boolean,
  nowMs: number,
  factoryId: string,
  enabled: boolean,
): DesktopNotifier {
  const [supported, setSupported] = useState<boolean | null>(enabled ? null : false);
  const [permission, setPermission] = useState<boolean | null>(null);
  const latest = useRef({ prefs, windowHidden, nowMs, canNotify: false });
  latest.current = {
    prefs,
    windowHidden,
    nowMs,
    canNotify: supported === true && permission === true,
  };
  const generation = useRef<Generation | null>(null);

  const current = useCallback((): Generation => {
    const held = generation.current;
    if (held && held.factoryId === factoryId && held.enabled === enabled) return held;
    generation.current = newGeneration(factoryId, enabled);
    return generation.current;
  }, [factoryId, enabled]);

  useEffect(() => {
    const run = current();
    if (!enabled) {
      setSupported(false);
      setPermission(null);
      return;
    }
    const available = notificationsAvailable();
    setSupported(available);
    if (!available) return;
    void ensurePermission().then((answer) => {
      if (generation.current === run) setPermission(answer);
    });
  }, [current, enabled]);

  const record = useCallback((run: Generation, id: string) => {
    run.ledger = recordSeen(run.ledger, id);
    storeLedger(run.factoryId, run.ledger);
  }, []);

  const sendIncident = useCallback((run: Generation, item: NotificationItem) => {
    run.inFlight.add(item.id);
    run.ledger = beginSubmitting(run.ledger, item.id);
    if (!storeLedger(run.factoryId, run.ledger)) {
      run.inFlight.delete(item.id);
      run.ledger = cancelSubmitting(run.ledger, item.id);
      return;
    }
    sendDesktopNotification(item).then(
      (outcome) => {
        if (generation.current !== run) return;
        run.inFlight.delete(item.id);
        run.ledger = settleSubmitting(run.ledger, item.id, outcome);
        storeLedger(run.factoryId, run.ledger);
      },
      () => {
        if (generation.current === run) run.inFlight.delete(item.id);
      },
    );
  }, []);

  const announce = useCallback(
    (items: readonly NotificationItem[]) => {
      const run = current();
      if (!run.enabled || items.length === 0) return;
      const { prefs: now, windowHidden: hidden, nowMs: floorNow, canNotify } = latest.current;
      const context = { windowHidden: hidden, localHHMM: localClockText(floorNow), canNotify };
      const queue: NotificationItem[] = [];
      for (const item of items) {
        const incident = isIncidentId(item.id);
        if (hasHandled(run.ledger, item.id) || run.inFlight.has(item.id)) continue;
        const decision = notifyDecision(item.kind, now, context);
        if (!incident) record(run, item.id);
        if (decision.show) queue.push(item);
        else if (incident && decision.reason !== "unavailable") record(run, item.id);
      }
      const { show, next } = limitBurst(queue, run.burst, Date.now());
      run.burst = next;
      for (const item of show) {
        if (isIncidentId(item.id)) sendIncident(run, item);
        else void notifyDesktop(item.title, item.body);
      }
    },
    [current, record, sendIncident],
  );

  const markSeen = useCallback(
    (items: readonly NotificationItem[]) => {
      const run = current();
      if (!run.enabled || items.length === 0) return;
      for (const item of items) run.ledger = recordSeen(run.ledger, item.id);
      storeLedger(run.factoryId, run.ledger);
    },
    [current],
  );

  const sendTest = useCallback(async () => {
    if (!current().enabled) return false;
    const accepted = await notifyDesktop(TEST_NOTIFICATION.title, TEST_NOTIFICATION.body);
    setPermission(await notificationPermission());
    return accepted;
  }, [current]);

  const requestPermission = useCallback(async () => {
    if (!current().enabled) return;
    setPermission(await requestNotificationPermission());
  }, [current]);

  return useMemo(
    () => ({ announce, markSeen, supported, permission, sendTest, requestPermission }),
    [announce, markSeen, supported, permission, sendTest, requestPermission],
  );
}
