// Lets any module hand a notice to the signed-in user's shell, even while no shell is mounted.
import { useEffect, useRef } from "react";

export interface ShellNotice {
  title: string;
  body: string;
}

type Receiver = { uid: string; show: (notice: ShellNotice) => void };

let receiver: Receiver | null = null;
let kept: { uid: string; notice: ShellNotice } | null = null;

export function relayNoticeToShell(uid: string, notice: ShellNotice): void {
  if (receiver && receiver.uid === uid) receiver.show(notice);
  // Only the latest notice waits for the shell.
  else kept = { uid, notice };
}

/** The shell side: shows relayed notices of its user, including one kept from before it mounted. */
export function useShellNotices(uid: string, show: (notice: ShellNotice) => void): void {
  const showRef = useRef(show);
  showRef.current = show;
  useEffect(() => {
    const mine: Receiver = { uid, show: (notice) => showRef.current(notice) };
    receiver = mine;
    const waiting = kept;
    kept = null;
    if (waiting && waiting.uid === uid) mine.show(waiting.notice);
    return () => {
      if (receiver === mine) receiver = null;
    };
  }, [uid]);
}
