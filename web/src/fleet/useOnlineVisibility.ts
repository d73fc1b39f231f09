import { useEffect, useState } from "react";

/** The shell's window-visibility watch; answers an unsubscribe function, or none when unavailable. */
export type WindowVisibilityWatch = (onVisible: (visible: boolean) => void) => (() => void) | undefined | null;

const pageVisible = () => globalThis.document?.visibilityState !== "hidden";
const browserOnline = () => globalThis.navigator?.onLine !== false;

export function useOnlineVisibility(watchWindowVisible?: WindowVisibilityWatch): { online: boolean; visible: boolean } {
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
    if (!watchWindowVisible) return undefined;
    const stop = watchWindowVisible(setWindowShown);
    return () => {
      stop?.();
      setWindowShown(true);
    };
  }, [watchWindowVisible]);
  return { online, visible: pageShown && windowShown };
}
