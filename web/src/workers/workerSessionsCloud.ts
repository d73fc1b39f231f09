// The sign-in queries and the figures call bound to the factory's cloud project.
import {
  collection,
  limit,
  onSnapshot,
  orderBy,
  query,
  where,
  type Query,
} from "firebase/firestore";
import { cloudHandles } from "../runtime/cloud";
import { endpointUrl } from "../runtime/cloudConfig";
import { postJson } from "../runtime/httpClient";
import type { SessionDelivery, WorkerSessionSources } from "./useWorkerSessions";

const sessionsOf = (factoryId: string) =>
  collection(cloudHandles.db, "factory_configs", factoryId, "operator_shifts");

const listen = (q: Query) => (next: (d: SessionDelivery) => void, fail: (error: unknown) => void) =>
  onSnapshot(
    q,
    (snapshot) =>
      next({
        docs: snapshot.docs.map((entry) => ({ id: entry.id, data: entry.data() })),
        fromCache: snapshot.metadata.fromCache,
      }),
    fail,
  );

export const cloudWorkerSessionSources: WorkerSessionSources = {
  listenRecent: (factoryId, fromMs, most) =>
    listen(
      query(
        sessionsOf(factoryId),
        ...(fromMs !== undefined ? [where("start_time", ">=", fromMs)] : []),
        orderBy("start_time", "desc"),
        limit(most),
      ),
    ),
  listenOpen: (factoryId, most) =>
    listen(query(sessionsOf(factoryId), where("status", "==", "active"), limit(most))),
};

export const postWorkerShiftMetrics = (body: unknown, signal: AbortSignal) =>
  postJson(endpointUrl("getWorkerShiftMetrics"), body, { signal });
