import { initializeApp, type FirebaseApp } from "firebase/app";
import {
  browserLocalPersistence,
  browserSessionPersistence,
  connectAuthEmulator,
  indexedDBLocalPersistence,
  initializeAuth,
  type Auth,
} from "firebase/auth";
import {
  connectFirestoreEmulator,
  initializeFirestore,
  memoryEagerGarbageCollector,
  memoryLocalCache,
  type Firestore,
} from "firebase/firestore";
import {
  connectDatabaseEmulator,
  forceWebSockets,
  getDatabase,
  type Database,
} from "firebase/database";
import { CLOUD_SETTINGS, type CloudSettings } from "./cloudConfig";
import { LOCAL_CLOUD_FIRESTORE_SETTINGS } from "./localCloudChannel";

export interface CloudHandles {
  app: FirebaseApp;
  auth: Auth;
  db: Firestore;
  rtdb: Database;
}

// Left to its default the SDK keeps up to 40 MB of documents after their last listener has gone
// (a screen's thousands of sign-ins, say); a screen that is gone gives its documents back at once.
const DOCUMENT_CACHE = {
  localCache: memoryLocalCache({ garbageCollector: memoryEagerGarbageCollector() }),
};

function hostAndPort(origin: string): { host: string; port: number } {
  const url = new URL(origin);
  const port = url.port ? Number(url.port) : url.protocol === "https:" ? 443 : 80;
  return { host: url.hostname, port };
}

/** Creates the handles of one cloud project; the emulator connections must come before any use. */
export function createCloudHandles(settings: CloudSettings, appName?: string): CloudHandles {
  const app = appName
    ? initializeApp(settings.cloudConfig, appName)
    : initializeApp(settings.cloudConfig);
  const auth = initializeAuth(app, {
    persistence: [indexedDBLocalPersistence, browserLocalPersistence, browserSessionPersistence],
  });
  if (settings.localOrigin === null) {
    return {
      app,
      auth,
      db: initializeFirestore(app, DOCUMENT_CACHE),
      rtdb: getDatabase(app, settings.liveDbUrl),
    };
  }
  const { host, port } = hostAndPort(settings.localOrigin);
  connectAuthEmulator(auth, settings.localOrigin, { disableWarnings: true });
  // The realtime feed is served over WebSocket only (no long-poll fallback transport).
  const db = initializeFirestore(app, { ...LOCAL_CLOUD_FIRESTORE_SETTINGS, ...DOCUMENT_CACHE });
  connectFirestoreEmulator(db, host, port);
  forceWebSockets();
  const rtdb = getDatabase(app, settings.liveDbUrl);
  connectDatabaseEmulator(rtdb, host, port);
  return { app, auth, db, rtdb };
}

export const cloudHandles: CloudHandles = createCloudHandles(CLOUD_SETTINGS);
