import { useCallback, useEffect, useRef, useState } from "react";
import {
  listenDocument,
  mergeDocument,
  type DocumentDelivery,
  type DocumentListener,
  type MergeWrite,
} from "../runtime/documents";
import { errorMessage } from "../runtime/errorFacts";
import { subscribeWithRecovery, type RecoveryHandle } from "../runtime/recovery";
import {
  isSourceOn,
  notificationPrefsPath,
  parseSourceSettings,
  sourceSettingWrite,
  type NotificationSource,
  type SourceSwitches,
} from "./notificationSources";

export interface NotificationSourcesState {
  loading: boolean;
  enabled: SourceSwitches;
  setEnabled: (source: NotificationSource, on: boolean) => void;
  error: string | null;
}

export interface NotificationSourcesDeps {
  listen: DocumentListener;
  write: MergeWrite;
}

const CLOUD_DEPS: NotificationSourcesDeps = { listen: listenDocument, write: mergeDocument };

export function useNotificationSources(
  factoryId: string,
  uid: string,
  recoveryCount: number,
  deps: NotificationSourcesDeps = CLOUD_DEPS,
): NotificationSourcesState {
  const active = factoryId !== "" && uid !== "";
  const [loading, setLoading] = useState(active);
  const [enabled, setEnabledMap] = useState<SourceSwitches>({});
  const [error, setError] = useState<string | null>(null);
  const lastRead = useRef<SourceSwitches>({});
  const handle = useRef<RecoveryHandle | null>(null);
  const { listen, write } = deps;

  useEffect(() => {
    lastRead.current = {};
    setEnabledMap({});
    setError(null);
    setLoading(active);
    if (!active) return;
    let live = true;
    handle.current = subscribeWithRecovery<DocumentDelivery>(
      (next, fail) => listen(notificationPrefsPath(factoryId, uid), next, fail),
      (delivery) => {
        lastRead.current = parseSourceSettings(delivery.data);
        setEnabledMap(lastRead.current);
        setLoading(false);
        return !delivery.fromCache;
      },
      () => setLoading(false),
      () => live,
    );
    return () => {
      live = false;
      handle.current?.stop();
      handle.current = null;
    };
  }, [active, factoryId, uid, listen]);

  useEffect(() => {
    if (recoveryCount > 0) handle.current?.recover(true);
  }, [recoveryCount]);

  const setEnabled = useCallback(
    (source: NotificationSource, on: boolean) => {
      if (!active || isSourceOn(enabled, source) === on) return;
      setEnabledMap({ ...enabled, [source]: on });
      write(
        notificationPrefsPath(factoryId, uid),
        sourceSettingWrite(source, on, Date.now()),
      ).catch((failure: unknown) => {
        setEnabledMap(lastRead.current);
        setError(errorMessage(failure) || "Could not save the notification setting");
      });
    },
    [active, enabled, factoryId, uid, write],
  );

  return { loading, enabled, setEnabled, error };
}
