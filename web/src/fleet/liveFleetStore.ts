// The listeners of every enabled gateway and what they delivered, kept per gateway.
import type { RecoveryHandle } from "../runtime/recovery";
import { createLagEstimator, feedEntryTime, feedLag, readStoredLag, storeLag } from "./feedClock";
import {
  type GatewayLink,
  type GatewayProjection,
  type LateDataState,
  noteMarksFingerprint,
  type NoteMarks,
  projectGatewayRecord,
} from "./gatewayProjection";
import type { CarriedReading, LiveMachine } from "./liveMachine";
import { type FeedEntry, parseFastFeed, readFeedHeader } from "./liveParsers";
import {
  createLiveSourceSwitch,
  type DocumentListen,
  type LiveSourceSwitch,
} from "./liveSourceSwitch";
import { deepEqual, type Json } from "./liveValues";

export interface LiveFleetSources {
  /** A gateway's record or board through the recovery wrapper, with metadata changes. */
  listenDocument: (gatewayUid: string, ...rest: Parameters<DocumentListen>) => RecoveryHandle;
  /** The gateway's fast-feed node through the recovery wrapper. */
  listenFeed: (
    gatewayUid: string,
    onValue: (value: unknown) => boolean,
    onError: (error: Error) => void,
  ) => RecoveryHandle;
}

export interface GatewayState {
  machines: Map<string, LiveMachine>;
  link: GatewayLink | undefined;
  heldPanels: ReadonlySet<string>;
  updateNotice: unknown;
  updateWifi: unknown;
  carried: Map<string, CarriedReading>;
  lastUpdateMs: number;
  lateData: LateDataState | undefined;
  clockMs: number;
  noteMarks: NoteMarks | undefined;
  noteFingerprint: string;
  fresh: boolean;
  arrived: boolean;
  feed: Map<string, FeedEntry> | undefined;
  failedFeedTimeMs: number | null;
}

const emptyGateway = (): GatewayState => ({
  machines: new Map(),
  link: undefined,
  heldPanels: new Set(),
  updateNotice: null,
  updateWifi: null,
  carried: new Map(),
  lastUpdateMs: 0,
  lateData: undefined,
  clockMs: 0,
  noteMarks: undefined,
  noteFingerprint: "",
  fresh: false,
  arrived: false,
  feed: undefined,
  failedFeedTimeMs: null,
});

/** Two documents of one revision look the same on screen when their projections are equal. */
export function sameOnScreen(gatewayUid: string, board: Json, record: Json): boolean {
  const a = projectGatewayRecord(gatewayUid, board, true);
  const b = projectGatewayRecord(gatewayUid, record, true);
  return deepEqual(a, b);
}

export function applyProjection(
  state: GatewayState,
  projection: GatewayProjection,
  fromCache: boolean,
  fromBoard: boolean,
): void {
  state.fresh = !fromCache;
  state.machines = projection.machines;
  state.link = projection.link;
  // Kept while equal, so the assembler sees a change by identity alone.
  if (!deepEqual(projection.heldPanels, state.heldPanels)) state.heldPanels = projection.heldPanels;
  if (!deepEqual(projection.updateNotice, state.updateNotice))
    state.updateNotice = projection.updateNotice;
  if (!deepEqual(projection.updateWifi, state.updateWifi)) state.updateWifi = projection.updateWifi;
  if (!deepEqual(projection.carried, state.carried)) state.carried = projection.carried;
  if (projection.lastUpdateMs > 0) state.lastUpdateMs = projection.lastUpdateMs;
  state.lateData = {
    ...projection.lateData,
    current: projection.lateData.current && !fromCache,
    fromBoard,
  };
  if (projection.clockMs > 0) state.clockMs = projection.clockMs;
  const fingerprint = noteMarksFingerprint(projection.noteMarks);
  if (
    fingerprint !== state.noteFingerprint ||
    (projection.noteMarks === undefined) !== (state.noteMarks === undefined)
  ) {
    state.noteMarks = projection.noteMarks;
    state.noteFingerprint = fingerprint;
  }
  state.arrived = true;
}

export class LiveFleetStore {
  readonly gateways = new Map<string, GatewayState>();
  readonly errors = new Map<string, string>();
  serverTimeSeenMs: number | null = null;
  version = 0;
  private readonly switches = new Map<string, LiveSourceSwitch>();
  private readonly feeds = new Map<string, RecoveryHandle>();
  private stopped = false;

  constructor(
    readonly enabledGateways: readonly string[],
    sources: LiveFleetSources,
    private readonly serverNow: () => number,
    private readonly changed: () => void,
  ) {
    for (const gatewayUid of enabledGateways) {
      const state = emptyGateway();
      this.gateways.set(gatewayUid, state);
      this.switches.set(
        gatewayUid,
        createLiveSourceSwitch({
          listen: (source, onSnapshot, onError) =>
            sources.listenDocument(gatewayUid, source, onSnapshot, onError),
          apply: (doc, fromCache, fromBoard) =>
            this.applyDocument(gatewayUid, doc, fromCache, fromBoard),
          recordFailed: (error) => this.recordFailed(gatewayUid, error),
          sameOnScreen: (board, record) => sameOnScreen(gatewayUid, board, record),
        }),
      );
    }
    for (const gatewayUid of enabledGateways) this.openFeed(gatewayUid, sources);
  }

  private bump(): void {
    if (this.stopped) return;
    this.version += 1;
    this.changed();
  }

  private applyDocument(
    gatewayUid: string,
    doc: Json,
    fromCache: boolean,
    fromBoard: boolean,
  ): void {
    const state = this.gateways.get(gatewayUid);
    if (!state || this.stopped) return;
    const projection = projectGatewayRecord(gatewayUid, doc, fromBoard);
    applyProjection(state, projection, fromCache, fromBoard);
    if (projection.serverTimeSeenMs > 0) {
      this.serverTimeSeenMs = Math.max(this.serverTimeSeenMs ?? 0, projection.serverTimeSeenMs);
    }
    if (!fromCache) this.errors.delete(gatewayUid);
    this.bump();
  }

  private recordFailed(gatewayUid: string, error: Error): void {
    const state = this.gateways.get(gatewayUid);
    if (!state || this.stopped) return;
    state.lateData = undefined;
    state.fresh = false;
    state.arrived = true;
    this.errors.set(gatewayUid, error.message);
    this.bump();
  }

  private openFeed(gatewayUid: string, sources: LiveFleetSources): void {
    let maxTime = 0;
    let maxRevision = 0;
    const estimate = createLagEstimator(readStoredLag(gatewayUid, Date.now()), (ms) =>
      storeLag(gatewayUid, ms, Date.now()),
    );
    const onValue = (value: unknown): boolean => {
      const state = this.gateways.get(gatewayUid);
      if (!state || this.stopped) return false;
      const header = readFeedHeader(value);
      const advanced = header.timeMs > maxTime || header.revision > maxRevision;
      maxTime = Math.max(maxTime, header.timeMs);
      maxRevision = Math.max(maxRevision, header.revision);
      this.switches.get(gatewayUid)?.noteFeed(header.revision, header.timeMs);
      const serverNow = this.serverNow();
      const lag = feedLag(header.lagField, estimate(header.timeMs, serverNow));
      state.feed = parseFastFeed(gatewayUid, value, feedEntryTime(header.timeMs, lag, serverNow));
      if (state.failedFeedTimeMs !== null)
        state.failedFeedTimeMs = Math.max(state.failedFeedTimeMs, header.timeMs);
      if (advanced) this.errors.delete(`${gatewayUid}:RTDB`);
      this.bump();
      return advanced;
    };
    const onError = (error: Error) => {
      const state = this.gateways.get(gatewayUid);
      if (!state || this.stopped) return;
      this.errors.set(`${gatewayUid}:RTDB`, error.message);
      state.failedFeedTimeMs = Math.max(state.failedFeedTimeMs ?? 0, maxTime);
      this.bump();
    };
    this.feeds.set(gatewayUid, sources.listenFeed(gatewayUid, onValue, onError));
  }

  recover(force = false): void {
    if (this.stopped) return;
    for (const item of this.switches.values()) item.recover(force);
    for (const feed of this.feeds.values()) feed.recover(force);
  }

  modeOf(gatewayUid: string): string | undefined {
    return this.switches.get(gatewayUid)?.mode();
  }

  stop(): void {
    this.stopped = true;
    for (const item of this.switches.values()) item.stop();
    for (const feed of this.feeds.values()) feed.stop();
    this.switches.clear();
    this.feeds.clear();
  }
}
