import { useEffect, useState } from "react";

// The realtime link drops for a moment whenever the cloud restarts or the socket is renewed;
// only a drop that lasts says the cloud is out of reach.
export const CLOUD_GRACE_MS = 10_000;

/** Reports whether the realtime link to the cloud is up; answers an unsubscribe function. */
export type CloudLinkSource = (onConnected: (connected: boolean) => void) => () => void;

/**
 * Whether the cloud is reachable: true while its realtime link is up or has been down for less
 * than the grace, and always without a source.
 */
export function useCloudReachable(source: CloudLinkSource | undefined): boolean {
  const [reachable, setReachable] = useState(true);
  useEffect(() => {
    if (!source) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = source((connected) => {
      clearTimeout(timer);
      timer = undefined;
      if (connected) setReachable(true);
      else timer = setTimeout(() => setReachable(false), CLOUD_GRACE_MS);
    });
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, [source]);
  return reachable;
}
