import { useEffect, useState } from "react";
import { watchWindowVisible } from "../runtime/windowVisible";

type Stop = () => void;

/** The shell's window-visibility watch; answers its unsubscribe, or none outside the shell. */
export type WindowVisibilityWatch = (
  onVisible: (visible: boolean) => void,
) => Promise<Stop | null> | Stop | null | undefined;

const pageVisible = () => globalThis.document?.visibilityState !== "hidden";
const browserOnline = () => globalThis.navigator?.onLine !== false;

export function useOnlineVisibility(watchWindow: WindowVisibilityWatch = watchWindowVisible): {
  online: boolean;
  visible: boolean;
} {
  const [online, setOnline] = useState(browserOnline);
  const [pageShown, setPageShown] = useState(pageVisible);
  const [windowShown, setWindowShown] = useState(true);
  useEffect(() => {
    const onOnline = () => setOnline(true);
    const onOffline = () => setOnline(false);
    const onVisibility = () => setPageShown(pageVisible());
    globalThis.addEventListener("online", onOnline);
    globalThis.addEventListener("offline", onOffline);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      globalThis.removeEventListener("online", onOnline);
      globalThis.removeEventListener("offline", onOffline);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, []);
  useEffect(() => {
    let ended = false;
    let stop: Stop | null = null;
    const report = (visible: boolean) => {
      if (!ended) setWindowShown(visible);
    };
    // The watch may answer late; a watch that answers after unmount is stopped at once.
    void Promise.resolve(watchWindow(report)).then((unsubscribe) => {
      if (ended) unsubscribe?.();
      else stop = unsubscribe ?? null;
    });
    return () => {
      ended = true;
      stop?.();
      setWindowShown(true);
    };
  }, [watchWindow]);
  return { online, visible: pageShown && windowShown };
}
