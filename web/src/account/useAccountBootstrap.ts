import { useEffect, useState, useSyncExternalStore } from "react";
import { cloudHandles } from "../runtime/cloud";
import { createAccountBootstrap, type AccountBootstrapState } from "./accountBootstrap";

/** Runs the account checks for every sign-in change while mounted. */
export function useAccountBootstrap(): AccountBootstrapState {
  const [bootstrap] = useState(() => createAccountBootstrap({ auth: cloudHandles.auth }));
  useEffect(() => {
    bootstrap.start();
    return () => bootstrap.stop();
  }, [bootstrap]);
  return useSyncExternalStore(bootstrap.subscribe, bootstrap.getState);
}
