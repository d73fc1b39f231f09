import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { startPageFromUrl, type ScreenId } from "./screens";
import { enqueueToast, nextToastId, TOAST_MS, type Toast } from "./toasts";
import {
  clearScreenPrefs,
  PREF_DEFAULTS,
  readScreenPrefs,
  writeScreenPrefs,
  type AlertCategory,
  type AlertScope,
  type KpiFilter,
  type OrderFilter,
  type PodiumMonth,
  type PrefsScope,
  type ShiftFeed,
  type WorkerSort,
} from "./workspacePrefs";

export type ModalRequest =
  | { kind: "reason"; key: string; label: string }
  | { kind: "rolls" }
  | { kind: "inspector" }
  | { kind: "workerHistory"; workerId: string }
  | { kind: "workerDay"; ymd: string; workerId: string }
  | { kind: "addWorker" }
  | { kind: "bulkWorker" }
  | { kind: "addAlert"; alertId?: string }
  | { kind: "bulkAlerts" }
  | { kind: "addPart"; accessoryId?: string }
  | { kind: "bestSpeeds" }
  | {
      kind: "reportCfg";
      title: string;
      cat: string;
      desc: string;
      mode: string;
      icon: string;
      reportType: string;
      requiresShiftSelection?: boolean;
      setupName?: string;
    };

/** A machine opened to show what it did at an instant; its page takes the request once. */
export interface MachineOpenAt {
  key: string;
  atMs: number;
}

export interface ReportProgress {
  label: string;
  fraction: number;
}

export interface UiFields {
  view: ScreenId;
  selectedKey: string | null;
  machineOpenAt: MachineOpenAt | null;
  filter: KpiFilter;
  order: string[];
  dragKey: string | null;
  palette: boolean;
  query: string;
  modal: ModalRequest | null;
  fleetQuery: string;
  pinned: string[];
  maintFocusKey: string | null;
  maintPart: number;
  maintQuery: string;
  /** The sign-in chosen in the worker-history dialog; its figures are asked for. */
  historySessionId: string | null;
  workerQuery: string;
  workerSort: WorkerSort;
  alertScope: AlertScope;
  alertCat: AlertCategory;
  alertOpenKey: string | null;
  ordersFilter: string;
  mdDate: string;
  mdShiftIndex: number;
  reportDateA: string;
  reportShiftA: number;
  reportDateB: string;
  reportShiftB: number;
  reportMachines: string[];
  reportIncludeXlsx: boolean;
  reportProgress: ReportProgress | null;
  shiftFeedMode: ShiftFeed;
  perfPodiumMonth: PodiumMonth;
  copiedKey: string | null;
  toasts: Toast[];
}

type Setter<K extends keyof UiFields> = (value: UiFields[K]) => void;
type PlainSetters = {
  [K in keyof UiFields as `set${Capitalize<K & string>}`]: Setter<K>;
};

export interface WorkspaceUiState extends UiFields, PlainSetters {
  select: (key: string | null) => void;
  isCurrentModal: (request: ModalRequest) => boolean;
  pushToast: (toast: Omit<Toast, "id">) => void;
  dismissToast: (id: string) => void;
  flashCopied: (key: string) => void;
  resetWorkspaceViews: () => boolean;
}

export interface WorkspaceUiOptions {
  scope: PrefsScope | null;
  resetMachine: () => void;
  onMachineSelection: () => void;
  /** Puts the pop-up window picker back on the current shift. */
  resetPopupWindow: () => void;
  /** Today's factory day key. */
  today: string;
  /** Inside the desktop shell the workspace always starts on the live floor. */
  desktop: boolean;
}

const COPIED_MS = 1600;
const WINDOW_RESET_KINDS = new Set(["rolls", "reason", "inspector"]);

function ordersFromPref(scope: PrefsScope | null): OrderFilter {
  return readScreenPrefs(scope, "orders").filter;
}

export function initialFields(o: WorkspaceUiOptions): UiFields {
  const alerts = readScreenPrefs(o.scope, "alerts");
  return {
    view: o.desktop ? "live" : startPageFromUrl(),
    selectedKey: readScreenPrefs(o.scope, "machine").selectedMachineKey,
    machineOpenAt: null,
    filter: readScreenPrefs(o.scope, "live").filter,
    order: [],
    dragKey: null,
    palette: false,
    query: "",
    modal: null,
    fleetQuery: "",
    pinned: [],
    maintFocusKey: readScreenPrefs(o.scope, "maintenance").selectedMachineKey,
    maintPart: 0,
    maintQuery: "",
    historySessionId: null,
    workerQuery: "",
    workerSort: readScreenPrefs(o.scope, "workers").sort,
    alertScope: alerts.scope,
    alertCat: alerts.category,
    alertOpenKey: null,
    ordersFilter: ordersFromPref(o.scope),
    mdDate: o.today,
    mdShiftIndex: 0,
    reportDateA: o.today,
    reportShiftA: 0,
    reportDateB: o.today,
    reportShiftB: 1,
    reportMachines: [],
    reportIncludeXlsx: false,
    reportProgress: null,
    shiftFeedMode: readScreenPrefs(o.scope, "shifts").feed,
    perfPodiumMonth: readScreenPrefs(o.scope, "performance").month,
    copiedKey: null,
    toasts: [],
  };
}

const capital = (s: string) => s[0].toUpperCase() + s.slice(1);

/** The workspace's memory of what the user is looking at, for one user and factory. */
export function useWorkspaceUiState(options: WorkspaceUiOptions): WorkspaceUiState {
  const [fields, setFields] = useState<UiFields>(() => initialFields(options));
  const opts = useRef(options);
  opts.current = options;
  const modalRef = useRef<ModalRequest | null>(null);
  modalRef.current = fields.modal;
  const selectedRef = useRef(fields.selectedKey);
  selectedRef.current = fields.selectedKey;
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>();
  const toastTimers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const patch = useCallback(
    (change: Partial<UiFields>) => setFields((f) => ({ ...f, ...change })),
    [],
  );

  useEffect(() => {
    if (opts.current.desktop) return;
    const follow = () => patch({ view: startPageFromUrl() });
    window.addEventListener("hashchange", follow);
    return () => window.removeEventListener("hashchange", follow);
  }, [patch]);

  useEffect(() => {
    const timers = toastTimers.current;
    return () => {
      for (const t of timers) clearTimeout(t);
      clearTimeout(copiedTimer.current);
    };
  }, []);

  const special = useMemo(() => {
    const scope = () => opts.current.scope;
    return {
      setView: (view: ScreenId) => {
        if (view === "machine") opts.current.resetMachine();
        const change: Partial<UiFields> = { view };
        if (view === "orders") change.ordersFilter = ordersFromPref(scope());
        patch(change);
      },
      select: (key: string | null) => {
        opts.current.onMachineSelection();
        if (key !== selectedRef.current) {
          patch({ modal: null });
          opts.current.resetMachine();
        }
        selectedRef.current = key;
        patch({ selectedKey: key });
        writeScreenPrefs(scope(), "machine", { selectedMachineKey: key });
      },
      setModal: (modal: ModalRequest | null) => {
        if (modal && WINDOW_RESET_KINDS.has(modal.kind)) opts.current.resetPopupWindow();
        modalRef.current = modal;
        patch({ modal });
      },
      isCurrentModal: (request: ModalRequest) => modalRef.current === request,
      setOrdersFilter: (value: string) => {
        patch({ ordersFilter: value });
        writeScreenPrefs(scope(), "orders", { filter: value === "paused" ? "paused" : "active" });
      },
      setWorkerSort: (sort: WorkerSort) => {
        patch({ workerSort: sort });
        writeScreenPrefs(scope(), "workers", { sort });
      },
      setAlertScope: (value: AlertScope) => {
        patch({ alertScope: value });
        writeScreenPrefs(scope(), "alerts", { scope: value });
      },
      setAlertCat: (category: AlertCategory) => {
        patch({ alertCat: category });
        writeScreenPrefs(scope(), "alerts", { category });
      },
      setFilter: (filter: KpiFilter) => {
        patch({ filter });
        writeScreenPrefs(scope(), "live", { filter });
      },
      setMaintFocusKey: (key: string | null) => {
        patch({ maintFocusKey: key });
        writeScreenPrefs(scope(), "maintenance", { selectedMachineKey: key });
      },
      setShiftFeedMode: (feed: ShiftFeed) => {
        patch({ shiftFeedMode: feed });
        writeScreenPrefs(scope(), "shifts", { feed });
      },
      setPerfPodiumMonth: (month: PodiumMonth) => {
        patch({ perfPodiumMonth: month });
        writeScreenPrefs(scope(), "performance", { month });
      },
      setAlertOpenKey: (key: string | null) =>
        setFields((f) => ({
          ...f,
          alertOpenKey: key !== null && f.alertOpenKey === key ? null : key,
        })),
      pushToast: (toast: Omit<Toast, "id">) => {
        const id = nextToastId();
        setFields((f) => ({ ...f, toasts: enqueueToast(f.toasts, { ...toast, id }) }));
        const timer = setTimeout(() => {
          toastTimers.current.delete(timer);
          setFields((f) => ({ ...f, toasts: f.toasts.filter((t) => t.id !== id) }));
        }, TOAST_MS);
        toastTimers.current.add(timer);
      },
      dismissToast: (id: string) =>
        setFields((f) => ({ ...f, toasts: f.toasts.filter((t) => t.id !== id) })),
      flashCopied: (key: string) => {
        clearTimeout(copiedTimer.current);
        patch({ copiedKey: key });
        copiedTimer.current = setTimeout(() => patch({ copiedKey: null }), COPIED_MS);
      },
      resetWorkspaceViews: () => {
        patch({
          filter: PREF_DEFAULTS.live.filter,
          selectedKey: PREF_DEFAULTS.machine.selectedMachineKey,
          maintFocusKey: PREF_DEFAULTS.maintenance.selectedMachineKey,
          workerSort: PREF_DEFAULTS.workers.sort,
          alertScope: PREF_DEFAULTS.alerts.scope,
          alertCat: PREF_DEFAULTS.alerts.category,
          ordersFilter: PREF_DEFAULTS.orders.filter,
          perfPodiumMonth: PREF_DEFAULTS.performance.month,
          shiftFeedMode: PREF_DEFAULTS.shifts.feed,
          query: "",
          fleetQuery: "",
          maintQuery: "",
          workerQuery: "",
          historySessionId: null,
          maintPart: 0,
          alertOpenKey: null,
        });
        selectedRef.current = null;
        opts.current.resetMachine();
        opts.current.resetPopupWindow();
        return clearScreenPrefs(scope());
      },
    };
  }, [patch]);

  const plain = useMemo(() => {
    const out: Record<string, (value: unknown) => void> = {};
    for (const key of Object.keys(initialFieldsShape) as (keyof UiFields)[]) {
      out[`set${capital(key)}`] = (value) => patch({ [key]: value } as Partial<UiFields>);
    }
    return out as unknown as PlainSetters;
  }, [patch]);

  return { ...fields, ...plain, ...special } as WorkspaceUiState;
}

// Only the key list matters: it drives the generated plain setters.
const initialFieldsShape: Record<keyof UiFields, true> = {
  view: true,
  selectedKey: true,
  machineOpenAt: true,
  filter: true,
  order: true,
  dragKey: true,
  palette: true,
  query: true,
  modal: true,
  fleetQuery: true,
  pinned: true,
  maintFocusKey: true,
  maintPart: true,
  maintQuery: true,
  historySessionId: true,
  workerQuery: true,
  workerSort: true,
  alertScope: true,
  alertCat: true,
  alertOpenKey: true,
  ordersFilter: true,
  mdDate: true,
  mdShiftIndex: true,
  reportDateA: true,
  reportShiftA: true,
  reportDateB: true,
  reportShiftB: true,
  reportMachines: true,
  reportIncludeXlsx: true,
  reportProgress: true,
  shiftFeedMode: true,
  perfPodiumMonth: true,
  copiedKey: true,
  toasts: true,
};
