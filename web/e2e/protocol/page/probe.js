// A page that drives the real Firebase JS SDK against the local cloud, for the protocol
// tests. The tests call window.probe.* through page.evaluate.
import { initializeApp } from "firebase/app";
import { connectAuthEmulator, getAuth, signInWithEmailAndPassword, signOut } from "firebase/auth";
import {
  connectDatabaseEmulator,
  get,
  getDatabase,
  onValue,
  ref,
  set,
  update,
} from "firebase/database";

const origin = globalThis.__ZUVO_LOCAL_CLOUD__;
const url = new URL(origin);
const app = initializeApp({
  apiKey: "local-api-key",
  authDomain: "127.0.0.1",
  projectId: "zuvo-local",
  appId: "1:123:web:abc",
  databaseURL: "https://zuvo-live-default-rtdb.asia-southeast1.firebasedatabase.app",
});
const auth = getAuth(app);
connectAuthEmulator(auth, origin, { disableWarnings: true });
const db = getDatabase(app);
connectDatabaseEmulator(db, url.hostname, Number(url.port));

const values = new Map(); // path -> list of values seen
const errors = new Map(); // path -> error code

function describe(error) {
  return { code: error?.code ?? "", message: String(error?.message ?? error) };
}

window.probe = {
  async signIn(email, password) {
    const cred = await signInWithEmailAndPassword(auth, email, password);
    return cred.user.uid;
  },
  async signOut() {
    await signOut(auth);
  },
  async token(force = false) {
    return auth.currentUser ? auth.currentUser.getIdToken(force) : "";
  },
  listen(path) {
    values.set(path, []);
    onValue(
      ref(db, path),
      (snap) => values.get(path).push(snap.val()),
      (error) => errors.set(path, describe(error).code || describe(error).message),
    );
  },
  seen(path) {
    return values.get(path) ?? [];
  },
  error(path) {
    return errors.get(path) ?? null;
  },
  async set(path, value) {
    try {
      await set(ref(db, path), value);
      return "ok";
    } catch (e) {
      return describe(e).code || describe(e).message;
    }
  },
  async update(path, value) {
    try {
      await update(ref(db, path), value);
      return "ok";
    } catch (e) {
      return describe(e).code || describe(e).message;
    }
  },
  async get(path) {
    try {
      return { value: (await get(ref(db, path))).val() };
    } catch (e) {
      return { error: describe(e).code || describe(e).message };
    }
  },
  serverTimeOffset() {
    // The offset is 0 until the handshake arrives; the callback may run before onValue returns.
    return new Promise((resolve) => {
      let done = false;
      let stop = null;
      stop = onValue(ref(db, ".info/serverTimeOffset"), (snap) => {
        if (done || (snap.val() === 0 && performance.now() < 3000)) return;
        done = true;
        resolve(snap.val());
        queueMicrotask(() => stop?.());
      });
    });
  },
  async rest(path, token) {
    const res = await fetch(`${origin}/${path}.json?auth=${encodeURIComponent(token)}`, {
      cache: "no-store",
    });
    return { status: res.status, body: await res.json() };
  },
};
document.getElementById("state").textContent = "ready";
