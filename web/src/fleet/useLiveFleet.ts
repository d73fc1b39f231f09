import { useEffect, useMemo, useRef, useState } from "react";
import type { ServerClock } from "./feedClock";
import { createLiveFleetAssembler, type LiveFleet } from "./liveFleet";
import { type LiveFleetSources, LiveFleetStore } from "./liveFleetStore";
import { decorationContext, type LiveFleetSettings, type RosterName } from "./liveMerge";

export interface LiveFleetHookSources {
  /** Listeners for the user signed in right now. */
  open: () => LiveFleetSources;
  watchUser: (report: (uid: string | null) => void) => () => void;
}

export interface LiveFleetOptions {
  /** The user's gateways; the enabled ones among them are followed. */
  gatewayIds: readonly string[];
  settings: LiveFleetSettings | null | undefined;
  roster: readonly RosterName[];
  nowMs: number;
  /** The clock of the update notices; `nowMs` when not given. */
  updateNowMs?: number;
  serverClock: Pick<ServerClock, "offsetMs" | "known">;
  /** Each rise reconnects every listener. */
  recoveryCounter?: number;
  sources: LiveFleetHookSources;
}

const browserOffline = () => globalThis.navigator?.onLine === false;

/** The previous list while the new one holds the same items in the same order. */
function useSameList(list: readonly string[]): readonly string[] {
  const [kept, setKept] = useState(list);
  if (kept.length === list.length && list.every((item, i) => item === kept[i])) return kept;
  setKept(list);
  return list;
}

function enabledGatewaysOf(
  gatewayIds: readonly string[],
  settings: LiveFleetSettings | null | undefined,
): string[] {
  const disabled = new Set(
    Array.isArray(settings?.disabled_gateways) ? settings.disabled_gateways : [],
  );
  return gatewayIds.filter((id, i) => !disabled.has(id) && gatewayIds.indexOf(id) === i);
}

/** Follows every enabled gateway of the user live. */
export function useLiveFleet(options: LiveFleetOptions): LiveFleet {
  const { settings, roster, nowMs, serverClock, recoveryCounter = 0, sources } = options;
  const updateNowMs = options.updateNowMs ?? nowMs;
  const enabled = useSameList(enabledGatewaysOf(options.gatewayIds, settings));
  const userGateways = useSameList(options.gatewayIds);
  const [uid, setUid] = useState<string | null>(null);
  const [store, setStore] = useState<LiveFleetStore | null>(null);
  const storeRef = useRef<LiveFleetStore | null>(null);
  const [version, setVersion] = useState(0);
  const offsetRef = useRef(serverClock.offsetMs);
  offsetRef.current = serverClock.offsetMs;
  const knownRef = useRef(serverClock.known);
  knownRef.current = serverClock.known;

  useEffect(() => {
    let seen = false;
    let current: string | null = null;
    return sources.watchUser((next) => {
      if (seen && next === current && next !== null) {
        if (!browserOffline()) storeRef.current?.recover(true);
        return;
      }
      seen = true;
      current = next;
      setUid(next);
    });
  }, [sources]);

  useEffect(() => {
    if (uid === null || enabled.length === 0) {
      storeRef.current = null;
      setStore(null);
      return undefined;
    }
    const live = new LiveFleetStore(
      enabled,
      sources.open(),
      // Not a number until the offset is known, so no feed lag is measured against a wrong clock.
      () => (knownRef.current ? Date.now() + offsetRef.current : NaN),
      () => setVersion((v) => v + 1),
    );
    storeRef.current = live;
    setStore(live);
    let wasOffline = false;
    const recover = (force: boolean) => {
      if (!browserOffline()) live.recover(force);
    };
    const onFocus = () => recover(false);
    const onVisibility = () => {
      if (document.visibilityState === "visible") recover(false);
    };
    const onOffline = () => {
      wasOffline = true;
    };
    const onOnline = () => {
      recover(wasOffline);
      wasOffline = false;
    };
    globalThis.addEventListener("focus", onFocus);
    globalThis.addEventListener("online", onOnline);
    globalThis.addEventListener("offline", onOffline);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      live.stop();
      if (storeRef.current === live) storeRef.current = null;
      globalThis.removeEventListener("focus", onFocus);
      globalThis.removeEventListener("online", onOnline);
      globalThis.removeEventListener("offline", onOffline);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [uid, enabled, sources]);

  useEffect(() => {
    if (recoveryCounter > 0 && !browserOffline()) store?.recover(true);
  }, [recoveryCounter, store]);

  // A new user or gateway list starts a new assembler: `uid` and `enabled` stand for that.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the keys start a fresh assembler; it reads neither.
  const assemble = useMemo(() => createLiveFleetAssembler(), [uid, enabled]);
  const context = useMemo(() => decorationContext(settings, roster), [settings, roster]);
  return useMemo(
    () =>
      assemble({
        enabledGateways: store ? store.enabledGateways : [],
        userGateways,
        gateways: store?.gateways ?? new Map(),
        errors: store?.errors ?? new Map(),
        serverTimeSeenMs: store?.serverTimeSeenMs ?? null,
        context,
        nowMs,
        updateNowMs,
      }),
    // The store mutates in place; its version says when it changed.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `version` stands for the store's content.
    [assemble, store, version, userGateways, context, nowMs, updateNowMs],
  );
}
