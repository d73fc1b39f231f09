// The Firebase SDK (Node build) set up against a local cloud, and the plain function call
// the account client makes.
import { deleteApp, initializeApp } from "firebase/app";
import {
  connectAuthEmulator,
  getAuth,
  inMemoryPersistence,
  setPersistence,
  signInWithEmailAndPassword,
} from "firebase/auth";

let appCount = 0;

/** A fresh SDK app (its own session) connected to the local cloud. */
export async function newAuth(cloud) {
  const app = initializeApp(
    { apiKey: "local-api-key", projectId: "zuvo-local" },
    `probe-${++appCount}`,
  );
  const auth = getAuth(app);
  connectAuthEmulator(auth, cloud.origin, { disableWarnings: true });
  await setPersistence(auth, inMemoryPersistence);
  return { auth, close: () => deleteApp(app) };
}

/**
 * Moves the local cloud's clock on by a second: tokens carry whole seconds, so the next one
 * issued is later than the last, without waiting that second out.
 */
export async function nextTokenSecond(cloud) {
  await cloud.admin("/_local/sim/advance", { ms: 1000 });
}

/** Signs in with a password in a fresh session; answers "ok" or the SDK's error code. */
export async function signInCode(cloud, email, password) {
  const { auth, close } = await newAuth(cloud);
  try {
    await signInWithEmailAndPassword(auth, email, password);
    return "ok";
  } catch (e) {
    return e.code;
  } finally {
    await close();
  }
}

/** POST {functions base}/{name} with a JSON body and an optional Bearer token. */
export async function callFunction(cloud, name, body, token) {
  const res = await fetch(`${cloud.origin}/functions/${name}`, {
    method: "POST",
    headers: {
      "Content-Type": "application/json",
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
    },
    body: JSON.stringify(body ?? {}),
  });
  return { status: res.status, body: await res.json() };
}
