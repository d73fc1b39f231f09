// The factory's open sensor incidents, read every five minutes while enabled. A late answer is
// kept only for the generation (factory and switch) it was asked in.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { AlertSource } from "./alertSource";
import {
  READ_FAILED_TEXT,
  incidentSource,
  listOpenIncidents,
  sensorIncidentClient,
  sensorIncidentKey,
  type IncidentAction,
  type SensorIncident,
  type SensorIncidentClient,
} from "./sensorIncidents";

export const INCIDENT_POLL_MS = 5 * 60_000;

export interface SensorIncidents {
  incidents: readonly SensorIncident[];
  sources: readonly AlertSource[];
  /** Group keys of the dismissed incidents. */
  dismissed: ReadonlySet<string>;
  loading: boolean;
  error: string | null;
  action: (incidentId: string, action: IncidentAction) => Promise<void>;
}

interface ListState {
  factoryId: string;
  incidents: readonly SensorIncident[];
  loading: boolean;
  error: string | null;
}

const messageOr = (error: unknown, fallback: string) =>
  error instanceof Error && error.message.trim() !== "" ? error.message : fallback;

export function useSensorIncidents(
  factoryId: string,
  enabled: boolean,
  client: SensorIncidentClient = sensorIncidentClient,
): SensorIncidents {
  const [list, setList] = useState<ListState>(() => ({
    factoryId,
    incidents: [],
    loading: false,
    error: null,
  }));
  const generation = useRef(0);
  const flying = useRef<number | null>(null);
  const lastRead = useRef<{ factoryId: string; atMs: number } | null>(null);
  const clientRef = useRef(client);
  clientRef.current = client;

  const read = useCallback((asked: string, gen: number) => {
    if (flying.current === gen) return;
    flying.current = gen;
    listOpenIncidents(clientRef.current, asked).then(
      (incidents) => {
        if (flying.current === gen) flying.current = null;
        if (generation.current !== gen) return;
        lastRead.current = { factoryId: asked, atMs: Date.now() };
        setList({ factoryId: asked, incidents, loading: false, error: null });
      },
      (error: unknown) => {
        if (flying.current === gen) flying.current = null;
        if (generation.current !== gen) return;
        const message = messageOr(error, READ_FAILED_TEXT);
        setList((s) => ({ ...s, loading: false, error: message }));
      },
    );
  }, []);

  useEffect(() => {
    const gen = ++generation.current;
    setList((s) => {
      const kept = s.factoryId === factoryId && factoryId !== "" ? s.incidents : [];
      return { factoryId, incidents: kept, loading: false, error: null };
    });
    if (!enabled || factoryId === "") return undefined;
    const last = lastRead.current;
    const sinceMs = last && last.factoryId === factoryId ? Date.now() - last.atMs : Infinity;
    const waitMs = sinceMs < INCIDENT_POLL_MS ? INCIDENT_POLL_MS - sinceMs : 0;
    let poll: ReturnType<typeof setInterval> | undefined;
    const start = () => {
      read(factoryId, gen);
      poll = setInterval(() => read(factoryId, gen), INCIDENT_POLL_MS);
    };
    if (waitMs === 0) {
      setList((s) => ({ ...s, loading: true }));
      start();
      return () => clearInterval(poll);
    }
    const wait = setTimeout(start, waitMs);
    return () => {
      clearTimeout(wait);
      clearInterval(poll);
    };
  }, [factoryId, enabled, read]);

  const action = useCallback(
    async (incidentId: string, decision: IncidentAction) => {
      await clientRef.current.decide(factoryId, incidentId, decision);
      setList((s) =>
        s.factoryId !== factoryId
          ? s
          : {
              ...s,
              incidents: s.incidents.map((incident) =>
                incident.id === incidentId ? { ...incident, userAction: decision } : incident,
              ),
            },
      );
    },
    [factoryId],
  );

  const own = list.factoryId === factoryId ? list : null;
  const incidents = own?.incidents;
  return useMemo(() => {
    const shown = incidents ?? [];
    return {
      incidents: shown,
      sources: shown.map(incidentSource),
      dismissed: new Set(
        shown
          .filter((incident) => incident.userAction === "dismiss")
          .map((incident) => sensorIncidentKey(incident.id)),
      ),
      loading: own?.loading ?? false,
      error: own?.error ?? null,
      action,
    };
  }, [incidents, own?.loading, own?.error, action]);
}
