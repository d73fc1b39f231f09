// Per gateway: whether the record or the validated board is the source of truth.
import { isRecord } from "../runtime/records";
import type { RecoveryHandle } from "../runtime/recovery";
import { isPermissionError } from "../runtime/errorFacts";
import { isBoardValid } from "./liveParsers";
import { isRevision, type Json } from "./liveValues";

export const BOARD_MISMATCH_LIMIT = 3;
export const BOARD_STALE_MS = 120_000;

export type LiveSourceMode = "record" | "board";
export type DocumentSource = "record" | "board";

/** Opens one document listener through the recovery wrapper; the callback answers whether it was healthy. */
export type DocumentListen = (
  source: DocumentSource,
  onSnapshot: (data: unknown, fromCache: boolean) => boolean,
  onError: (error: Error) => void,
) => RecoveryHandle;

export interface LiveSourceSwitchDeps {
  listen: DocumentListen;
  apply: (doc: Json, fromCache: boolean, fromBoard: boolean) => void;
  recordFailed: (error: Error) => void;
  /** Whether two documents of the same revision look the same on screen. */
  sameOnScreen: (board: Json, record: Json) => boolean;
}

export interface LiveSourceSwitch {
  recover(force?: boolean): void;
  stop(): void;
  noteFeed(revision: unknown, publishTimeMs: unknown): void;
  mode(): LiveSourceMode;
}

interface Summary {
  revision: number;
  gatewayTs: number;
  data: Json;
}

const storedGatewayTs = (doc: Json) =>
  typeof doc.gateway_ts === "number" && Number.isFinite(doc.gateway_ts) && doc.gateway_ts > 0
    ? doc.gateway_ts
    : 0;

export function createLiveSourceSwitch(deps: LiveSourceSwitchDeps): LiveSourceSwitch {
  let mode: LiveSourceMode = "record";
  let stopped = false;
  let record: Summary | null = null;
  let board: (Summary & { fromCache: boolean }) | null = null;
  let feed: { revision: number; publishMs: number } | null = null;
  let highestApplied = 0;
  const mismatches = new Set<number>();
  let refused = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let ignoreCachedRecords = false;
  let recordHandle: RecoveryHandle | null = null;
  let boardHandle: RecoveryHandle | null = null;

  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const feedMatchesBoard = () =>
    board !== null &&
    feed !== null &&
    feed.revision === board.revision &&
    feed.publishMs === board.gatewayTs;

  const dropBoard = () => {
    boardHandle?.stop();
    boardHandle = null;
    board = null;
    mismatches.clear();
  };

  const fallBack = () => {
    if (mode !== "board" || stopped) return;
    mode = "record";
    cancelTimer();
    record = null;
    ignoreCachedRecords = true;
    openRecord();
  };

  const refuse = () => {
    refused = true;
    boardHandle?.stop();
    boardHandle = null;
    board = null;
    fallBack();
  };

  const checkWatchdog = () => {
    if (feedMatchesBoard()) {
      cancelTimer();
      return;
    }
    if (timer !== null) return;
    timer = setTimeout(() => {
      timer = null;
      if (mode === "board" && !feedMatchesBoard()) fallBack();
    }, BOARD_STALE_MS);
  };

  const trySwitch = () => {
    if (mode !== "record" || refused || !board || board.fromCache || !record) return;
    if (board.revision !== record.revision || board.gatewayTs !== record.gatewayTs) return;
    if (!deps.sameOnScreen(board.data, record.data)) {
      mismatches.add(board.revision);
      if (mismatches.size >= BOARD_MISMATCH_LIMIT) refuse();
      return;
    }
    mismatches.delete(board.revision);
    if (!feedMatchesBoard()) return;
    mode = "board";
    mismatches.clear();
    highestApplied = board.revision;
    recordHandle?.stop();
    recordHandle = null;
    record = null;
    cancelTimer();
    deps.apply(board.data, board.fromCache, true);
  };

  const onBoard = (data: unknown, fromCache: boolean): boolean => {
    if (stopped) return false;
    if (!isBoardValid(data)) {
      if (fromCache) return false;
      board = null;
      fallBack();
      return true;
    }
    const summary = {
      revision: data.accepted_ingest_revision as number,
      gatewayTs: storedGatewayTs(data),
      data,
      fromCache,
    };
    if (mode === "board") {
      if (summary.revision >= highestApplied) {
        board = summary;
        highestApplied = summary.revision;
        deps.apply(data, fromCache, true);
      }
      checkWatchdog();
    } else {
      board = summary;
      trySwitch();
    }
    return !fromCache;
  };

  const onBoardError = (error: Error) => {
    board = null;
    if (isPermissionError(error)) refuse();
    else fallBack();
  };

  const openBoard = () => {
    if (refused || boardHandle || stopped) return;
    boardHandle = deps.listen("board", onBoard, onBoardError);
  };

  const onRecord = (data: unknown, fromCache: boolean): boolean => {
    if (stopped) return false;
    if (mode !== "record") return !fromCache;
    if (fromCache && ignoreCachedRecords) return false;
    const doc = isRecord(data) ? data : {};
    deps.apply(doc, fromCache, false);
    if (fromCache) return false;
    ignoreCachedRecords = false;
    record = {
      revision: isRevision(doc.accepted_ingest_revision) ? doc.accepted_ingest_revision : 0,
      gatewayTs: storedGatewayTs(doc),
      data: doc,
    };
    if (isRevision(doc.live_board_revision)) openBoard();
    else dropBoard();
    trySwitch();
    return true;
  };

  const openRecord = () => {
    if (stopped) return;
    recordHandle?.stop();
    recordHandle = deps.listen("record", onRecord, deps.recordFailed);
  };

  openRecord();

  return {
    recover(force = false) {
      recordHandle?.recover(force);
      boardHandle?.recover(force);
    },
    stop() {
      stopped = true;
      cancelTimer();
      recordHandle?.stop();
      boardHandle?.stop();
      recordHandle = null;
      boardHandle = null;
    },
    noteFeed(revision, publishTimeMs) {
      feed =
        isRevision(revision) && typeof publishTimeMs === "number" && publishTimeMs > 0
          ? { revision, publishMs: publishTimeMs }
          : null;
      if (mode === "board") checkWatchdog();
      else trySwitch();
    },
    mode: () => mode,
  };
}
