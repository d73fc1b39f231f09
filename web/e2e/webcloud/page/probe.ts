// A page that drives the real cloud client modules for the end-to-end suite.
import { onValue, ref } from "firebase/database";
import { cloudHandles } from "../../../src/runtime/cloud";
import { API_BASE_URL, LIVE_DB_URL } from "../../../src/runtime/cloudConfig";
import { subscribeWithRecovery } from "../../../src/runtime/recovery";
import { authErrorText } from "../../../src/account/authErrorText";
import { signInWithPassword } from "../../../src/account/signIn";
import { requestFactory } from "../../../src/account/provisioning";
import { createAccountBootstrap } from "../../../src/account/accountBootstrap";

/** Runs the account bootstrap on the real handles until it is ready; answers what it published. */
function bootstrapOnce(): Promise<{
  phases: string[];
  factoryId: string | null;
  role: string | null;
  error: string | null;
}> {
  const bootstrap = createAccountBootstrap({ auth: cloudHandles.auth });
  const phases: string[] = [];
  return new Promise((resolve) => {
    bootstrap.subscribe(() => {
      const state = bootstrap.getState();
      if (phases[phases.length - 1] !== state.phase) phases.push(state.phase);
      if (state.phase === "ready" && !state.loading && (state.user || state.error)) {
        bootstrap.stop();
        resolve({
          phases,
          factoryId: state.user?.factoryId ?? null,
          role: state.user?.role ?? null,
          error: state.error,
        });
      }
    });
    bootstrap.start();
  });
}

/** Subscribes to a realtime path through the recovery wrapper; answers the first delivery or error. */
function firstLiveAnswer(path: string): Promise<{ delivered: boolean; error: string | null }> {
  return new Promise((resolve) => {
    setTimeout(() => resolve({ delivered: false, error: "no answer within 10 s" }), 10_000);
    const handle = subscribeWithRecovery<unknown>(
      (next, fail) => onValue(ref(cloudHandles.rtdb, path), (snap) => next(snap.val()), fail),
      () => {
        handle.stop();
        resolve({ delivered: true, error: null });
        return true;
      },
      (error) => {
        handle.stop();
        resolve({ delivered: false, error: error.message });
      },
      () => true,
    );
  });
}

const probe = {
  settings: () => ({ API_BASE_URL, LIVE_DB_URL }),
  async signIn(email: string, password: string) {
    try {
      const outcome = await signInWithPassword(email, password);
      return {
        outcome,
        uid: cloudHandles.auth.currentUser?.uid ?? null,
        tabMarker: sessionStorage.getItem("zuvo_auth_tab"),
      };
    } catch (error) {
      return { outcome: "failed", text: authErrorText(error) };
    }
  },
  async requestFactory() {
    const user = cloudHandles.auth.currentUser;
    return user ? requestFactory(user) : "nobody";
  },
  firstLiveAnswer,
  bootstrapOnce,
  signOut: () => cloudHandles.auth.signOut(),
};

declare global {
  interface Window {
    zuvoProbe?: typeof probe;
  }
}
window.zuvoProbe = probe;
document.title = "probe ready";
