// The browser side of the document-store protocol tests: the real SDK, driven from the
// test through window.ds, with every snapshot recorded in window.dsLog.
import { initializeApp } from "firebase/app";
import { connectAuthEmulator, getAuth, signInWithEmailAndPassword } from "firebase/auth";
import {
  collection,
  connectFirestoreEmulator,
  deleteField,
  doc,
  documentId,
  getCountFromServer,
  getDoc,
  getDocs,
  initializeFirestore,
  limit,
  onSnapshot,
  orderBy,
  query,
  runTransaction,
  serverTimestamp,
  setDoc,
  setLogLevel,
  Timestamp,
  updateDoc,
  where,
} from "firebase/firestore";
import { LOCAL_CLOUD_FIRESTORE_SETTINGS } from "../../../src/runtime/localCloudChannel.ts";

let db;
let auth;
const unsubscribers = new Map();
window.dsLog = [];

function plain(value) {
  if (value instanceof Timestamp) return { timestampMs: value.toMillis() };
  if (Array.isArray(value)) return value.map(plain);
  if (value && typeof value === "object") {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, plain(v)]));
  }
  return value;
}

function record(key, entry) {
  window.dsLog.push({ key, at: Date.now(), ...entry });
}

function errorEntry(e) {
  return { error: { code: e.code ?? "", message: e.message ?? String(e) } };
}

function buildQuery(spec) {
  const parts = [];
  for (const [field, op, value] of spec.where ?? [])
    parts.push(where(field === "__id__" ? documentId() : field, op, value));
  for (const [field, dir] of spec.orderBy ?? [])
    parts.push(orderBy(field === "__id__" ? documentId() : field, dir));
  if (spec.limit) parts.push(limit(spec.limit));
  return query(collection(db, spec.path), ...parts);
}

window.ds = {
  verbose() {
    setLogLevel("debug");
  },
  async start(origin, longPolling) {
    const url = new URL(origin);
    const app = initializeApp({ apiKey: "local-key", projectId: "zuvo-local", appId: "local-app" });
    auth = getAuth(app);
    connectAuthEmulator(auth, origin, { disableWarnings: true });
    // The app's settings for the local cloud; only the transport is the test's choice, and the
    // SDK must not switch it on its own (a loaded machine can look like a buffering proxy).
    db = initializeFirestore(app, {
      ...LOCAL_CLOUD_FIRESTORE_SETTINGS,
      experimentalForceLongPolling: longPolling,
      experimentalAutoDetectLongPolling: false,
    });
    connectFirestoreEmulator(db, url.hostname, Number(url.port));
  },
  async signIn(email, password) {
    const cred = await signInWithEmailAndPassword(auth, email, password);
    return cred.user.uid;
  },
  async get(path) {
    try {
      const snap = await getDoc(doc(db, path));
      return {
        exists: snap.exists(),
        data: plain(snap.data() ?? null),
        fromCache: snap.metadata.fromCache,
      };
    } catch (e) {
      return errorEntry(e);
    }
  },
  listenDoc(key, path, includeMetadataChanges) {
    const stop = onSnapshot(
      doc(db, path),
      { includeMetadataChanges: Boolean(includeMetadataChanges) },
      (snap) =>
        record(key, {
          exists: snap.exists(),
          data: plain(snap.data({ serverTimestamps: "none" }) ?? null),
          fromCache: snap.metadata.fromCache,
          pending: snap.metadata.hasPendingWrites,
        }),
      (e) => record(key, errorEntry(e)),
    );
    unsubscribers.set(key, stop);
  },
  listenQuery(key, spec) {
    const stop = onSnapshot(
      buildQuery(spec),
      (snap) =>
        record(key, {
          ids: snap.docs.map((d) => d.id),
          changes: snap.docChanges().map((c) => `${c.type}:${c.doc.id}`),
          fromCache: snap.metadata.fromCache,
        }),
      (e) => record(key, errorEntry(e)),
    );
    unsubscribers.set(key, stop);
  },
  stop(key) {
    unsubscribers.get(key)?.();
    unsubscribers.delete(key);
  },
  async getQuery(spec) {
    try {
      const snap = await getDocs(buildQuery(spec));
      return { ids: snap.docs.map((d) => d.id), fromCache: snap.metadata.fromCache };
    } catch (e) {
      return errorEntry(e);
    }
  },
  async write(kind, path, data) {
    try {
      const ref = doc(db, path);
      const value = JSON.parse(JSON.stringify(data), (k, v) => {
        if (v === "$delete") return deleteField();
        if (v === "$serverTime") return serverTimestamp();
        return v;
      });
      if (kind === "merge") await setDoc(ref, value, { merge: true });
      else if (kind === "update") await updateDoc(ref, value);
      else await setDoc(ref, value);
      return { ok: true };
    } catch (e) {
      return errorEntry(e);
    }
  },
  async count(spec) {
    try {
      const snap = await getCountFromServer(buildQuery(spec));
      return { count: snap.data().count };
    } catch (e) {
      return errorEntry(e);
    }
  },
  async increment(path, field) {
    try {
      return await runTransaction(db, async (tx) => {
        const ref = doc(db, path);
        const snap = await tx.get(ref);
        const next = (snap.get(field) ?? 0) + 1;
        tx.update(ref, { [field]: next });
        return { value: next };
      });
    } catch (e) {
      return errorEntry(e);
    }
  },
};
