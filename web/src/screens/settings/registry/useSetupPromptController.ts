// Runs the set-up prompt's decision on every change and at its wake-ups, opens the panel when
// it may, and remembers per factory what the user put off.
import { useCallback, useEffect, useRef, useState } from "react";
import { readStoredJson, writeStoredJson } from "../../../runtime/storage";
import type { SetupPromptHandle, SetupPromptHost } from "../../../workspace/shell/panelSetup";
import {
  closeSetupPrompt,
  decideSetupPrompt,
  MIN_WAKE_MS,
  pruneSetupPromptMemory,
  readSetupPromptMemory,
  SETUP_PROMPT_MEMORY_KEY,
  setupPromptWakeAt,
  type SetupDecision,
  type SetupPromptMemory,
} from "./setupPrompt";

export type SetupPromptControllerProps = SetupPromptHost;

export interface SetupPromptController extends SetupPromptHandle {
  last: SetupDecision | null;
}

const anyValue = (value: unknown): value is unknown => value !== undefined;

function loadMemory(factoryId: string): SetupPromptMemory {
  return readSetupPromptMemory(
    readStoredJson<unknown>(SETUP_PROMPT_MEMORY_KEY + factoryId, null, { accept: anyValue }),
  );
}

const sameDecision = (a: SetupDecision | null, b: SetupDecision) =>
  a !== null &&
  a.decision === b.decision &&
  a.reason === b.reason &&
  a.askUids.join("\n") === b.askUids.join("\n");

export function useSetupPromptController(props: SetupPromptControllerProps): SetupPromptController {
  const { factoryId, queue, registryReady, promptOpen } = props;
  const [loaded, setLoaded] = useState(() => ({ factoryId, memory: loadMemory(factoryId) }));
  const [wakes, setWakes] = useState(0);
  const [last, setLast] = useState<SetupDecision | null>(null);
  const lastRef = useRef<SetupDecision | null>(null);
  const opening = useRef<string[] | null>(null);
  const wasOpen = useRef(promptOpen);
  const latest = useRef(props);
  latest.current = props;

  // A new factory starts from its own memory and forgets what was asked.
  let current = loaded;
  if (loaded.factoryId !== factoryId) {
    current = { factoryId, memory: loadMemory(factoryId) };
    setLoaded(current);
    opening.current = null;
  }
  const { memory } = current;

  const setMemory = useCallback(
    (change: (memory: SetupPromptMemory) => SetupPromptMemory) =>
      setLoaded((prev) => {
        const next = change(prev.memory);
        return next === prev.memory ? prev : { ...prev, memory: next };
      }),
    [],
  );

  useEffect(() => {
    writeStoredJson(SETUP_PROMPT_MEMORY_KEY + loaded.factoryId, loaded.memory);
  }, [loaded]);

  const queueKey = queue
    .map((panel) => panel.slave_uid)
    .sort()
    .join("\n");
  useEffect(() => {
    if (!registryReady) return;
    const uids = queueKey === "" ? [] : queueKey.split("\n");
    setMemory((m) => pruneSetupPromptMemory(m, uids));
  }, [queueKey, registryReady, setMemory]);

  if (wasOpen.current && !promptOpen) opening.current = null;
  wasOpen.current = promptOpen;

  const newestArrivalMs = queue.reduce((newest, panel) => Math.max(newest, panel.since_ms), 0);
  useEffect(() => {
    const p = latest.current;
    const inputs = {
      nowMs: p.serverNow(),
      queueUids: queueKey === "" ? [] : queueKey.split("\n"),
      newestArrivalMs,
      registryReady: p.registryReady,
      promptDisabled: p.promptDisabled,
      signedIn: p.signedIn,
      authLoading: p.authLoading,
      appVisible: p.appVisible,
      displayMode: p.displayMode,
      busy: p.busy,
      promptOpen: p.promptOpen,
      memory,
    };
    const decision = decideSetupPrompt(inputs);
    if (!sameDecision(lastRef.current, decision)) {
      lastRef.current = decision;
      setLast(decision);
      console.info(
        `[setup-prompt] ${decision.decision} ${decision.reason} n=${decision.askUids.length}`,
      );
    }
    if (decision.decision === "open" && opening.current === null) {
      opening.current = decision.askUids;
      p.onOpen();
    }
    const wakeAt = setupPromptWakeAt(decision, inputs);
    if (wakeAt === null) return undefined;
    const timer = setTimeout(
      () => setWakes((n) => n + 1),
      Math.max(MIN_WAKE_MS, wakeAt - inputs.nowMs),
    );
    return () => clearTimeout(timer);
  }, [
    wakes,
    memory,
    queueKey,
    newestArrivalMs,
    props.registryReady,
    props.promptDisabled,
    props.signedIn,
    props.authLoading,
    props.appVisible,
    props.displayMode,
    props.busy,
    props.promptOpen,
  ]);

  const onClosed = useCallback(() => {
    opening.current = null;
    const waiting = latest.current.queue.map((panel) => panel.slave_uid);
    setMemory((m) => closeSetupPrompt(m, waiting, latest.current.serverNow()));
  }, [setMemory]);

  return { onClosed, last };
}
