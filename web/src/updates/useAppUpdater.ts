// The page's side of self-updating: when to look for a new version, when to offer it, and the
// download, check, installation and restart driven as one smooth progress.
import { useCallback, useEffect, useRef, useState } from "react";
import { notifyDesktop } from "../alerts/desktopNotifications";
import { APP_VERSION } from "../runtime/appVersion";
import { desktopPlatform, isMacPlatform } from "../runtime/platform";
import { setUpdateAvailable, shellUpdaterService } from "./shellUpdater";
import {
  addChunk,
  isFilled,
  measuredRate,
  newRun,
  realProgress,
  runLine,
  shownProgress,
  type UpdateRun,
} from "./updateProgress";
import {
  readNotifiedVersion,
  readStoredRate,
  writeNotifiedVersion,
  writeStoredRate,
} from "./updateStorage";
import {
  downloadErrorText,
  errorAftermath,
  factsText,
  firstSentence,
  isBusyPhase,
  NO_NOTES,
  PHASE_LABELS,
  readyTitle,
  UP_TO_DATE_TITLE,
  upToDateBody,
  type UpdatePhase,
  type UpdateProduct,
} from "./updateTexts";
import {
  probeUpdateDownload,
  type OfferedUpdate,
  type ProbeResult,
  type UpdaterService,
} from "./updaterService";

export const DEFAULT_PRODUCT: UpdateProduct = {
  name: "Zuvo Vizedov Arozov",
  version: APP_VERSION,
  keepCurrent:
    "Staying on an older version lets the app fall out of step with your factory's records, and the figures on screen can stop matching what your machines have actually done. Updating keeps every number you rely on accurate.",
  reinstall: "If Zuvo does not open normally, install it again from the link in Settings.",
  retry: "You can try again from the update box in Settings.",
};

export type ManualCheck = "idle" | "checking" | "offline" | "failed" | "current";

export interface UpdateToast {
  kind: "info";
  title: string;
  body: string;
}

/** What the hook reaches outside the page; tests hand in fakes. */
export interface UpdaterDeps {
  service: UpdaterService;
  probe: (url: string, measureRate: boolean) => Promise<ProbeResult>;
  notify: (title: string, body: string) => Promise<unknown>;
  setAvailable: (version: string | null) => void;
  /** The app is replaced where it runs, so no installer has to close it first. */
  installsInPlace: boolean;
  isMac: boolean;
}

export const SHELL_UPDATER_DEPS: UpdaterDeps = {
  service: shellUpdaterService,
  probe: (url, measure) => probeUpdateDownload(url, measure),
  notify: notifyDesktop,
  setAvailable: setUpdateAvailable,
  installsInPlace: desktopPlatform() !== "windows",
  isMac: isMacPlatform(),
};

export interface AppUpdaterInput {
  enabled: boolean;
  floor: { faultedNow: number };
  windowHidden: boolean;
  onToast: (toast: UpdateToast) => void;
  product?: UpdateProduct;
  deps?: UpdaterDeps;
}

export interface UpdaterState {
  supported: boolean;
  product: UpdateProduct;
  currentVersion: string;
  offered: OfferedUpdate | null;
  notes: string;
  phase: UpdatePhase;
  facts: string;
  progress: number;
  phaseLabel: string;
  timeRemaining: string;
  error: string | null;
  errorAftermath: string;
  pillVisible: boolean;
  dialogOpen: boolean;
  isMac: boolean;
  canCancel: boolean;
  canDismiss: boolean;
  manual: ManualCheck;
  openDialog: () => void;
  closeDialog: () => void;
  dismissPill: () => void;
  updateNow: () => void;
  remindLater: () => void;
  cancel: () => void;
  restartNow: () => void;
  checkNow: () => void;
  retry: () => void;
}

export const CHECK_EVERY_MS = 900_000;
export const RECHECK_AFTER_MS = 600_000;
export const FAULT_GUARD_MS = 120_000;
export const REMIND_MS = 300_000;
const CLOCK_TICK_MS = 500;
const PROGRESS_TICK_MS = 100;
const CLOSING_WAIT_MS = 2200;

const remindActive = (remindAt: number | null, nowMs: number) =>
  remindAt !== null && remindAt - nowMs > 0 && remindAt - nowMs <= REMIND_MS;

export function useAppUpdater(input: AppUpdaterInput): UpdaterState {
  const { enabled, windowHidden, onToast } = input;
  const product = input.product ?? DEFAULT_PRODUCT;
  const deps = input.deps ?? SHELL_UPDATER_DEPS;
  const faultedNow = input.floor.faultedNow;

  const [supported, setSupported] = useState(enabled);
  const [offered, setOffered] = useState<OfferedUpdate | null>(null);
  const [phase, setPhase] = useState<UpdatePhase>("idle");
  const [progress, setProgress] = useState(0);
  const [timeText, setTimeText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [errorFromInstall, setErrorFromInstall] = useState(false);
  const [dialogFlag, setDialogFlag] = useState(false);
  const [manual, setManual] = useState<ManualCheck>("idle");
  const [facts, setFacts] = useState(() => factsText(null));
  const [hiddenFor, setHiddenFor] = useState<string | null>(null);
  const [remindAt, setRemindAt] = useState<number | null>(null);
  const [openedFor, setOpenedFor] = useState<string | null>(null);
  const [notifiedFor, setNotifiedFor] = useState(readNotifiedVersion);
  const [nowMs, setNowMs] = useState(() => Date.now());
  const [lastFaulted, setLastFaulted] = useState(0);
  const [faultRoseAt, setFaultRoseAt] = useState<number | null>(null);
  if (faultedNow !== lastFaulted) {
    setLastFaulted(faultedNow);
    if (faultedNow > lastFaulted) setFaultRoseAt(Date.now());
  }

  const lastCheckAt = useRef<number | null>(null);
  const downloadedVersion = useRef<string | null>(null);
  const probedTotal = useRef<number | null>(null);
  const runRef = useRef<UpdateRun | null>(null);
  const live = useRef({ offered, phase, product, deps, onToast, enabled });
  live.current = { offered, phase, product, deps, onToast, enabled };

  const faulting = faultRoseAt !== null && nowMs - faultRoseAt < FAULT_GUARD_MS;
  const reminding = remindActive(remindAt, nowMs);
  const busy = isBusyPhase(phase);
  const version = offered?.version ?? null;

  const check = useCallback(async (byUser: boolean) => {
    const { deps: d, enabled: on } = live.current;
    if (!on) return;
    lastCheckAt.current = Date.now();
    setNowMs(Date.now());
    if (byUser) setManual("checking");
    const result = await d.service.checkForAppUpdate();
    const idleOr = (state: ManualCheck) => setManual(byUser ? state : "idle");
    switch (result.status) {
      case "absent":
        setSupported(false);
        setManual("idle");
        return;
      case "offline":
        return idleOr("offline");
      case "error":
        return idleOr("failed");
      case "none": {
        setOffered(null);
        setPhase((now) => (now === "available" ? "idle" : now));
        d.setAvailable(null);
        idleOr("current");
        if (byUser) {
          const { product: p, onToast: toast } = live.current;
          toast({ kind: "info", title: UP_TO_DATE_TITLE, body: upToDateBody(p) });
        }
        return;
      }
      case "update": {
        const update = result.update;
        setOffered(update);
        setPhase((now) => (isBusyPhase(now) || now === "ready" ? now : "available"));
        setManual("idle");
        d.setAvailable(update.version);
        if (byUser) {
          setDialogFlag(true);
          setOpenedFor(update.version);
        }
      }
    }
  }, []);

  // The schedule: at start, every quarter hour, and on coming back after ten minutes away.
  useEffect(() => {
    if (!enabled) return undefined;
    void check(false);
    const timer = setInterval(() => void check(false), CHECK_EVERY_MS);
    const onReturn = () => {
      if (document.visibilityState === "hidden") return;
      const last = lastCheckAt.current;
      if (last === null || Date.now() - last >= RECHECK_AFTER_MS) void check(false);
    };
    window.addEventListener("focus", onReturn);
    document.addEventListener("visibilitychange", onReturn);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", onReturn);
      document.removeEventListener("visibilitychange", onReturn);
    };
  }, [enabled, check]);

  // The download's size and time for the offer, and the rate for the next one.
  const downloadUrl = offered?.downloadUrl ?? null;
  useEffect(() => {
    if (!downloadUrl) return undefined;
    let current = true;
    const stored = readStoredRate(Date.now());
    void live.current.deps.probe(downloadUrl, stored === null).then((probe) => {
      if (!current) return;
      if (probe.bytesPerSecond !== null) writeStoredRate(probe.bytesPerSecond, Date.now());
      probedTotal.current = probe.totalBytes;
      const run = runRef.current;
      if (run && run.totalBytes === null) run.totalBytes = probe.totalBytes;
      setFacts(factsText(probe.totalBytes, probe.bytesPerSecond ?? stored));
    });
    return () => {
      current = false;
    };
  }, [downloadUrl, version]);

  // The clock that ends the fault guard and the remind window.
  const pending =
    version !== null && (hiddenFor !== version || remindAt !== null || notifiedFor !== version);
  useEffect(() => {
    if (!pending) return undefined;
    const timer = setInterval(() => setNowMs(Date.now()), CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, [pending]);

  // Opening the dialog by itself.
  useEffect(() => {
    if (!supported || !enabled || version === null || dialogFlag) return;
    if (busy || phase === "ready" || faulting) return;
    const open = remindAt !== null ? !reminding : hiddenFor !== version && openedFor !== version;
    if (!open) return;
    setDialogFlag(true);
    setOpenedFor(version);
    setRemindAt(null);
  }, [
    supported,
    enabled,
    version,
    dialogFlag,
    busy,
    phase,
    faulting,
    remindAt,
    reminding,
    hiddenFor,
    openedFor,
  ]);

  // One desktop notification per version while the window is hidden.
  const offeredNotes = offered?.notes ?? "";
  useEffect(() => {
    if (!enabled || version === null || !windowHidden || faulting) return;
    if (notifiedFor === version) return;
    writeNotifiedVersion(version);
    setNotifiedFor(version);
    const { deps: d, product: p } = live.current;
    d.notify(readyTitle(p, version), firstSentence(offeredNotes)).catch(() => {});
  }, [enabled, version, windowHidden, faulting, notifiedFor, offeredNotes]);

  const install = useCallback((run: UpdateRun) => {
    run.installStarted = true;
    void live.current.deps.service.installAppUpdate().then((result) => {
      if (runRef.current !== run || run.abandoned) return;
      if (result.ok) {
        run.installDone = true;
        return;
      }
      setError(result.message);
      setErrorFromInstall(true);
      setPhase("error");
    });
  }, []);

  const installStep = useCallback(
    (run: UpdateRun) => {
      run.stepStartedAt = Date.now();
      if (live.current.deps.installsInPlace) {
        setPhase("installing");
        install(run);
      } else {
        setPhase("closing");
      }
    },
    [install],
  );

  const updateNow = useCallback(() => {
    const { offered: update, deps: d, product: p } = live.current;
    if (!update) return;
    setError(null);
    setProgress(0);
    setTimeText("");
    const run = newRun(Date.now(), probedTotal.current);
    runRef.current = run;
    if (downloadedVersion.current === update.version) return installStep(run);
    setPhase("downloading");
    const mine = () => runRef.current === run;
    void d.service
      .downloadAppUpdate({
        onStarted: (length) => {
          if (mine() && length) run.totalBytes = length;
        },
        onChunk: (length) => {
          if (mine()) addChunk(run, length, Date.now());
        },
        onFinished: () => {
          if (!mine()) return;
          run.stepStartedAt = Date.now();
          setPhase("verifying");
        },
      })
      .then((result) => {
        if (!mine() || run.abandoned) return;
        if (result.status !== "ok") {
          setError(downloadErrorText(result.status, result.message, run.totalBytes, p));
          setErrorFromInstall(false);
          setPhase("error");
          return;
        }
        downloadedVersion.current = update.version;
        const rate = measuredRate(run.samples);
        if (rate !== null) writeStoredRate(rate, Date.now());
        installStep(run);
      });
  }, [installStep]);

  // The progress ticker.
  useEffect(() => {
    if (!busy) return undefined;
    const tick = () => {
      const run = runRef.current;
      if (!run) return;
      const now = Date.now();
      const current = live.current.phase;
      run.shown = shownProgress(run, realProgress(current, run, now), now);
      setProgress(run.shown);
      setTimeText(runLine(current, run));
      if (!isFilled(run, now)) return;
      if (
        current === "closing" &&
        !run.installStarted &&
        now - run.stepStartedAt >= CLOSING_WAIT_MS
      ) {
        run.stepStartedAt = now;
        setPhase("installing");
        install(run);
      } else if (current === "installing" && run.installDone) {
        setPhase("ready");
        setProgress(1);
      }
    };
    tick();
    const timer = setInterval(tick, PROGRESS_TICK_MS);
    return () => clearInterval(timer);
  }, [busy, phase, install]);

  const openDialog = useCallback(() => setDialogFlag(true), []);
  const closeDialog = useCallback(() => {
    setDialogFlag(false);
    setPhase((now) => (now === "error" ? "available" : now));
  }, []);
  const remindLater = useCallback(() => {
    const now = Date.now();
    setNowMs(now);
    setRemindAt(now + REMIND_MS);
    setDialogFlag(false);
  }, []);
  const cancel = useCallback(() => {
    if (runRef.current) runRef.current.abandoned = true;
    runRef.current = null;
    setPhase("available");
    setProgress(0);
    setTimeText("");
  }, []);
  const restartNow = useCallback(() => void live.current.deps.service.restart(), []);
  const checkNow = useCallback(() => void check(true), [check]);
  const retry = useCallback(() => {
    setError(null);
    setPhase("available");
    setProgress(0);
  }, []);
  const dismissPill = useCallback(() => {
    const update = live.current.offered;
    if (update) setHiddenFor(update.version);
  }, []);

  const showable = supported && enabled;
  return {
    supported: showable,
    product,
    currentVersion: product.version,
    offered,
    notes: offered?.notes || NO_NOTES,
    phase,
    facts,
    progress,
    phaseLabel: PHASE_LABELS[phase] ?? "",
    timeRemaining: timeText,
    error,
    errorAftermath: errorAftermath(errorFromInstall, product),
    pillVisible:
      showable &&
      !dialogFlag &&
      phase !== "ready" &&
      !busy &&
      version !== null &&
      hiddenFor !== version &&
      !reminding &&
      !faulting,
    dialogOpen:
      dialogFlag &&
      showable &&
      (offered !== null || busy || phase === "ready" || phase === "error"),
    isMac: deps.isMac,
    canCancel: phase === "downloading",
    canDismiss: phase === "available" || phase === "ready" || phase === "error" || phase === "idle",
    manual,
    openDialog,
    closeDialog,
    dismissPill,
    updateNow,
    remindLater,
    cancel,
    restartNow,
    checkNow,
    retry,
  };
}
