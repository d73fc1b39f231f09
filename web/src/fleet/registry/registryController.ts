// Keeps the registry list of one factory current: paging, debounced re-listing, the state document.
import type { ApiReply } from "../../runtime/httpClient";
import { isRecord } from "../../runtime/records";
import {
  callMachineRegistry,
  readRegistryMachines,
  readUnassignedPanels,
  type RegistryAction,
  type RegistryMachine,
  type UnassignedPanel,
} from "./machineRegistry";
import { orderRegistryQueue } from "./registryQueue";

export const REGISTRY_PAGE_LIMIT = 25;
export const REFRESH_DELAY_MS = 50;
export const FIRST_RETRY_MS = 250;
export const INCOMPLETE_LIST_TEXT = "Could not load the complete machine list. Please try again.";
export const NO_FACTORY_TEXT = "No factory selected.";

export type MachineListState = "loading" | "ready" | "unavailable";

export interface RegistryView {
  ready: boolean;
  registryReady: boolean;
  machineListState: MachineListState;
  promptDisabled: boolean;
  machines: RegistryMachine[];
  queue: UnassignedPanel[];
}

export const EMPTY_REGISTRY_VIEW: RegistryView = {
  ready: false,
  registryReady: false,
  machineListState: "loading",
  promptDisabled: false,
  machines: [],
  queue: [],
};

export type RegistryCall = (
  action: RegistryAction,
  factoryId: string,
  extra?: Record<string, unknown>,
) => Promise<ApiReply>;

const revisionOf = (value: unknown): number | null =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 ? value : null;

/** Reads every page of the list; a repeated or falling cursor, an empty page or a 26th page fails. */
export async function listAllMachines(
  factoryId: string,
  call: RegistryCall,
): Promise<{ first: ApiReply; machines: RegistryMachine[] }> {
  const first = await call("list", factoryId);
  const byId = new Map<string, RegistryMachine>();
  let page = first;
  let pages = 1;
  let previousCursor = Number.NEGATIVE_INFINITY;
  for (;;) {
    const machines = readRegistryMachines(page.machines);
    for (const machine of machines) if (!byId.has(machine.id)) byId.set(machine.id, machine);
    const cursor = page.next_cursor;
    if (cursor === undefined || cursor === null) break;
    const usable = typeof cursor === "number" && Number.isFinite(cursor) && cursor > previousCursor;
    if (!usable || machines.length === 0 || pages >= REGISTRY_PAGE_LIMIT)
      throw new Error(INCOMPLETE_LIST_TEXT);
    previousCursor = cursor;
    page = await call("list", factoryId, { cursor });
    pages += 1;
  }
  return { first, machines: [...byId.values()] };
}

export class RegistryController {
  view: RegistryView = EMPTY_REGISTRY_VIEW;
  private listRev: number | null = null;
  private stateRev: number | null = null;
  private stateAnswered = false;
  private runs = 0;
  private appliedRun = 0;
  private running = false;
  private rerun = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private everLoaded = false;
  private retried = false;
  private stopped = false;

  constructor(
    readonly factoryId: string,
    private readonly call: RegistryCall,
    private readonly changed: (view: RegistryView) => void,
  ) {}

  private set(patch: Partial<RegistryView>): void {
    if (this.stopped) return;
    this.view = { ...this.view, ...patch };
    this.changed(this.view);
  }

  start(): void {
    void this.runList();
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Waits 50 ms; merges requests while waiting; remembers one while a run is in flight. */
  scheduleRefresh(): void {
    if (this.stopped) return;
    if (this.running) {
      this.rerun = true;
      return;
    }
    if (this.timer !== null) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.runList();
    }, REFRESH_DELAY_MS);
  }

  /** Network back, focus or a visible page while the list is unavailable. */
  wake(): void {
    if (this.view.machineListState !== "unavailable") return;
    this.set({ machineListState: "loading" });
    this.scheduleRefresh();
  }

  private stateAhead(): boolean {
    return this.stateRev !== null && (this.listRev === null || this.stateRev > this.listRev);
  }

  private async runList(): Promise<void> {
    if (this.stopped) return;
    const run = ++this.runs;
    this.running = true;
    try {
      const { first, machines } = await listAllMachines(this.factoryId, this.call);
      if (this.stopped || run < this.appliedRun) return;
      this.appliedRun = run;
      this.everLoaded = true;
      this.listRev = revisionOf(first.rev);
      const patch: Partial<RegistryView> = {
        machines,
        registryReady: first.registry_ready === true,
        machineListState: "ready",
      };
      if (!this.stateAnswered) {
        patch.queue = orderRegistryQueue(this.view.queue, readUnassignedPanels(first.unassigned));
        patch.ready = true;
      }
      if (this.stateAhead()) {
        patch.machineListState = "loading";
        this.rerun = true;
      }
      this.set(patch);
    } catch {
      if (this.stopped) return;
      if (!this.everLoaded && run === this.runs) {
        this.set({ machineListState: "unavailable" });
        if (!this.retried) {
          this.retried = true;
          setTimeout(() => void this.runList(), FIRST_RETRY_MS);
        }
      } else if (this.everLoaded && this.stateAhead()) {
        this.set({ machineListState: "unavailable" });
      }
    } finally {
      this.running = false;
      if (this.rerun && !this.stopped) {
        this.rerun = false;
        this.scheduleRefresh();
      }
    }
  }

  stateSnapshot(data: unknown): void {
    if (this.stopped) return;
    const doc = isRecord(data) ? data : {};
    this.stateAnswered = true;
    const rev = revisionOf(doc.rev);
    if (rev !== null) this.stateRev = Math.max(this.stateRev ?? rev, rev);
    const patch: Partial<RegistryView> = {
      promptDisabled: doc.prompt_disabled === true,
      queue: orderRegistryQueue(this.view.queue, readUnassignedPanels(doc.unassigned)),
      ready: true,
    };
    const behind = rev === null || this.listRev === null || rev > this.listRev;
    if (behind) patch.machineListState = "loading";
    this.set(patch);
    if (behind && (this.listRev !== null || !this.running)) this.scheduleRefresh();
  }

  stateFailed(firstSnapshotSeen: boolean): void {
    if (!firstSnapshotSeen && !this.stopped) void this.runList();
  }

  /** Runs one changing action; the list is asked again when it ends, whatever the outcome. */
  async act(action: RegistryAction, extra: Record<string, unknown>): Promise<ApiReply> {
    if (!this.factoryId) throw new Error(NO_FACTORY_TEXT);
    try {
      return await this.call(action, this.factoryId, extra);
    } finally {
      this.scheduleRefresh();
    }
  }
}

export const defaultRegistryCall: RegistryCall = (action, factoryId, extra) =>
  callMachineRegistry(action, factoryId, extra);
