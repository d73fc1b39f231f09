import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { logError } from "../runtime/errorLog";
import type { IngestAnswer } from "./feedClock";
import { CatchUpReadError, IngestAuthError, type IngestRevisionReader } from "./ingestRevisions";

const READ_TIMEOUT_MS = 20_000;
const FIRST_DELAY_MS = 15_000;
const MAX_DELAY_MS = 300_000;
const LOGGED_ATTEMPT = 3;

interface StoredAnswer {
  askedLocalMs: number;
  offsetAtAskMs: number;
  live: number | null;
  record: number | null;
}

interface BackOff {
  attempts: number;
  cloudFailures: number;
  untilMonotonicMs: number;
  untilWallMs: number;
}

export interface IngestCatchUpCheck {
  answers: ReadonlyMap<string, IngestAnswer>;
  check: (gatewayUid: string | undefined, token: unknown) => void;
}

/** Asks the cloud, per gateway, whether it already holds newer data than the floor shows. */
export function useIngestCatchUpCheck(
  offsetMs: number,
  read: IngestRevisionReader,
): IngestCatchUpCheck {
  const [stored, setStored] = useState<ReadonlyMap<string, StoredAnswer>>(new Map());
  const inFlight = useRef(new Set<string>());
  const askedTokens = useRef(new Map<string, unknown>());
  const backOffs = useRef(new Map<string, BackOff>());
  const offsetRef = useRef(offsetMs);
  offsetRef.current = offsetMs;
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    const clearBackOffs = () => backOffs.current.clear();
    globalThis.addEventListener("online", clearBackOffs);
    return () => {
      mounted.current = false;
      globalThis.removeEventListener("online", clearBackOffs);
    };
  }, []);

  const check = useCallback(
    (gatewayUid: string | undefined, token: unknown) => {
      if (!gatewayUid || inFlight.current.has(gatewayUid)) return;
      if (
        askedTokens.current.has(gatewayUid) &&
        Object.is(askedTokens.current.get(gatewayUid), token)
      )
        return;
      const backOff = backOffs.current.get(gatewayUid);
      if (
        backOff &&
        performance.now() < backOff.untilMonotonicMs &&
        Date.now() < backOff.untilWallMs
      )
        return;
      askedTokens.current.set(gatewayUid, token);
      inFlight.current.add(gatewayUid);
      const askedLocalMs = Date.now();
      const offsetAtAskMs = offsetRef.current;
      const controller = new AbortController();
      const timer = setTimeout(() => controller.abort(), READ_TIMEOUT_MS);
      const keep = (answer: StoredAnswer) => {
        if (mounted.current) setStored((previous) => new Map(previous).set(gatewayUid, answer));
      };
      read(gatewayUid, controller.signal)
        .then(
          (revisions) => {
            backOffs.current.delete(gatewayUid);
            keep({ askedLocalMs, offsetAtAskMs, live: revisions.live, record: revisions.record });
          },
          (error: unknown) => {
            if (error instanceof IngestAuthError) {
              // Still refused after the token retries: that confirms the offline state.
              keep({ askedLocalMs, offsetAtAskMs, live: null, record: null });
              return;
            }
            const previous = backOffs.current.get(gatewayUid);
            const attempts = (previous?.attempts ?? 0) + 1;
            const cloudFailures =
              error instanceof CatchUpReadError ? (previous?.cloudFailures ?? 0) + 1 : 0;
            const delay =
              cloudFailures > 0
                ? Math.min(MAX_DELAY_MS, FIRST_DELAY_MS * 2 ** (cloudFailures - 1))
                : FIRST_DELAY_MS;
            backOffs.current.set(gatewayUid, {
              attempts,
              cloudFailures,
              untilMonotonicMs: performance.now() + delay,
              untilWallMs: Date.now() + delay,
            });
            if (attempts === LOGGED_ATTEMPT && globalThis.navigator?.onLine !== false)
              logError("Offline alert check", error);
          },
        )
        .finally(() => {
          clearTimeout(timer);
          inFlight.current.delete(gatewayUid);
        });
    },
    [read],
  );

  const answers = useMemo(() => {
    const exposed = new Map<string, IngestAnswer>();
    for (const [gatewayUid, answer] of stored) {
      exposed.set(gatewayUid, {
        askedAtMs: answer.askedLocalMs + Math.min(answer.offsetAtAskMs, offsetMs),
        cloudRevision: answer.live,
        cloudRecordRevision: answer.record,
      });
    }
    return exposed;
  }, [stored, offsetMs]);

  return { answers, check };
}
