// The TV wall: every enabled machine as a tile, in pages that turn by themselves, with the fleet's
// counts along the top and a machine zoomed on a press. It holds no data of its own.
import "./tv.css";
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { machineKey } from "../../fleet/machineIdentity";
import { statusesByKey } from "../../fleet/status";
import type { LinkState } from "../../fleet/linkState";
import { linkStatesAt } from "../../workspace/viewModel/workspaceMemo";
import { countFleetStates } from "../../workspace/shared/fleetCounts";
import { filterMachinesByKpi } from "../../workspace/shared/floorFilters";
import type { TvWallProps } from "../../workspace/shell/workspaceScreens";
import type { KpiFilter } from "../../workspace/workspacePrefs";
import { TvControls } from "./TvControls";
import { nextTvFilter, tvChips, tvEscapeStep, tvGridFocusStep } from "./tvFilters";
import { toggleTvFullScreen } from "./tvFullScreen";
import { TV_DENSE_TILES, tvGridLayout, tvHolderGuess, tvScreenScale, tvTileTier } from "./tvGrid";
import { TvHeader } from "./TvHeader";
import { TvTile } from "./TvTile";
import { buildTvTiles, fleetBar, type TvTile as TvTileModel, type TvTileInput } from "./tvTiles";
import { useHolderSize, useWindowSize } from "./useTvSizes";
import { useTvPage, useTvStillness } from "./useTvTimers";
import { stepKey, type Box } from "./tvZoom";
import { TvZoomDialog } from "./TvZoomDialog";
import { TvMachineDetail } from "./TvMachineDetail";
import { appendLiveTail, buildTvDetail, type LiveTails } from "./tvDetail";
import { extendRunClockToNow } from "../../production/rolledClocks";

const GRADE_STOPS: readonly [string, string][] = [
  ["var(--ink3)", "var(--ink3)"],
  ["var(--off)", "var(--stop)"],
  ["var(--stop)", "var(--flt)"],
  ["var(--cy)", "var(--ind)"],
  ["var(--run)", "var(--cy)"],
];

function GradeGradients() {
  return (
    <svg className="tv-defs" aria-hidden="true" width="0" height="0">
      <defs>
        {GRADE_STOPS.map(([from, to], band) => (
          <linearGradient key={band} id={`tv-grade-${band}`} x1="0" y1="0" x2="1" y2="1">
            <stop offset="0" stopColor={from} />
            <stop offset="1" stopColor={to} />
          </linearGradient>
        ))}
      </defs>
    </svg>
  );
}

/** Tiles whose signature is unchanged are handed back as they were, so their view is skipped. */
function useSignedTiles(tiles: readonly TvTileModel[]): readonly TvTileModel[] {
  const last = useRef(new Map<string, TvTileModel>());
  return useMemo(() => {
    const next = new Map<string, TvTileModel>();
    const kept = tiles.map((tile) => {
      const before = last.current.get(tile.key);
      const shown = before && before.sig === tile.sig ? before : tile;
      next.set(tile.key, shown);
      return shown;
    });
    last.current = next;
    return kept;
  }, [tiles]);
}

interface Zoom {
  key: string;
  from: Box | null;
  steps: number;
  closing: boolean;
}

const EMPTY_TEXT =
  "No machines connected yet — this display fills in as your gateways come online.";

export function TvMode(props: TvWallProps) {
  const { machines, nowMs, shiftClocks, currentShift, onClose } = props;
  const windowSize = useWindowSize();
  const scale = tvScreenScale(windowSize);
  const holder = useRef<HTMLDivElement>(null);
  const measured = useHolderSize(holder);
  const area = measured ?? tvHolderGuess(windowSize, scale);

  // Both move with the clock, which ticks every second: nothing to keep between renders.
  const statusByKey = statusesByKey(machines, nowMs);
  const links: ReadonlyMap<string, LinkState> = linkStatesAt(
    machines,
    statusByKey,
    nowMs,
    props.gatewayLastSeenMs,
    props.gatewayUids,
    props.gatewaysOnline,
    props.shiftRunning === true,
  );
  const tileInput: TvTileInput = {
    statusByKey,
    links,
    clocks: shiftClocks.byKey,
    clocksLoading: shiftClocks.loading,
    shiftStartMs: currentShift?.startMs ?? null,
    shiftEndMs: currentShift?.endMs,
    nowMs,
  };
  const allTiles = useSignedTiles(buildTvTiles(machines, tileInput));
  const counts = countFleetStates(machines, statusByKey, nowMs);
  const tilesRef = useRef(allTiles);
  tilesRef.current = allTiles;
  const [tails, setTails] = useState<LiveTails>(() => new Map());
  useEffect(() => {
    const byKey = new Map(tilesRef.current.map((tile) => [tile.key, tile]));
    setTails((last) => appendLiveTail(last, machines, byKey, shiftClocks.shiftRowsByKey));
  }, [machines, shiftClocks.shiftRowsByKey]);

  const [filter, setFilter] = useState<KpiFilter>("total");
  const passing = filterMachinesByKpi(machines, filter, statusByKey, nowMs);
  if (filter !== "total" && passing.length === 0) setFilter("total");
  const passingKeys = new Set(passing.map(machineKey));
  const tiles =
    filter === "total" ? allTiles : allTiles.filter((tile) => passingKeys.has(tile.key));

  const layout = tvGridLayout(tiles.length, area, scale);
  const [zoom, setZoom] = useState<Zoom | null>(null);
  const [page, setPage] = useTvPage(layout.pages, zoom !== null, filter);
  const pageTiles = tiles.slice(page * layout.perPage, (page + 1) * layout.perPage);
  const tier = tvTileTier(layout.tileWidth, layout.tileHeight);
  const still = useTvStillness();

  const tileKeys = tiles.map((tile) => tile.key);
  const keysRef = useRef(tileKeys);
  keysRef.current = tileKeys;
  const open = useCallback(
    (key: string, box: DOMRect) =>
      setZoom({
        key,
        from: { left: box.left, top: box.top, width: box.width, height: box.height },
        steps: 0,
        closing: false,
      }),
    [],
  );
  const closeZoom = useCallback(
    () => setZoom((z) => (z && !z.closing ? { ...z, closing: true } : z)),
    [],
  );
  const stepZoom = useCallback(
    (step: 1 | -1) =>
      setZoom((z) => {
        if (!z || z.closing) return z;
        const key = stepKey(keysRef.current, z.key, step);
        return key === z.key ? z : { key, from: null, steps: z.steps + 1, closing: false };
      }),
    [],
  );
  const zoomGone = useCallback(() => setZoom(null), []);
  const zoomedKey = zoom?.key ?? null;
  const zoomedGone = zoomedKey !== null && !tileKeys.includes(zoomedKey);
  useEffect(() => {
    if (zoomedGone) closeZoom();
  }, [zoomedGone, closeZoom]);

  // The last machine zoomed: focus returns to its tile once the panel is gone.
  const zoomedKeyRef = useRef(zoomedKey);
  if (zoomedKey !== null) zoomedKeyRef.current = zoomedKey;
  const perPageRef = useRef(layout.perPage);
  perPageRef.current = layout.perPage;
  const pendingFocus = useRef<string | null>(null);
  const focusTile = (key: string) => {
    const shown = holder.current?.querySelectorAll<HTMLElement>("[data-key]") ?? [];
    const el = [...shown].find((candidate) => candidate.dataset.key === key);
    el?.focus();
    return el !== undefined;
  };
  useEffect(() => {
    if (pendingFocus.current !== null && focusTile(pendingFocus.current))
      pendingFocus.current = null;
  });
  const restoreFocus = useCallback(() => {
    const key = zoomedKeyRef.current;
    const at = key ? keysRef.current.indexOf(key) : -1;
    if (key === null || at < 0 || focusTile(key)) return;
    // The machine was stepped to on another page: show that page, then focus its tile.
    pendingFocus.current = key;
    setPage(Math.floor(at / Math.max(1, perPageRef.current)));
  }, [setPage]);

  const filtered = filter !== "total";
  const state = useRef({ zoomed: false, filtered: false });
  state.current = { zoomed: zoom !== null, filtered };
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      const { zoomed, filtered: isFiltered } = state.current;
      if (event.key === "Escape") {
        event.preventDefault();
        const step = tvEscapeStep(zoomed, isFiltered);
        if (step === "close-zoom") closeZoom();
        else if (step === "clear-filter") setFilter("total");
        else closeRef.current();
      } else if (event.key === "F9") {
        event.preventDefault();
        closeRef.current();
      } else if (event.key === "f" || event.key === "F") {
        event.preventDefault();
        toggleTvFullScreen();
      } else if (zoomed && (event.key === "ArrowRight" || event.key === "ArrowLeft")) {
        event.preventDefault();
        stepZoom(event.key === "ArrowRight" ? 1 : -1);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [closeZoom, stepZoom]);

  const onGridKey = (event: React.KeyboardEvent<HTMLDivElement>) => {
    if (zoom || event.ctrlKey || event.metaKey || event.altKey) return;
    const from = (event.target as HTMLElement).closest<HTMLElement>("[data-index]");
    if (!from) return;
    const to = tvGridFocusStep(
      event.key,
      Number(from.dataset.index),
      layout.columns,
      pageTiles.length,
    );
    if (to === null) return;
    event.preventDefault();
    holder.current?.querySelector<HTMLElement>(`[data-index="${to}"]`)?.focus();
  };

  const zoomedTile = zoom ? allTiles.find((tile) => tile.key === zoom.key) : undefined;
  const zoomedDetail = (tile: TvTileModel) => {
    const machine = machines.find((m) => machineKey(m) === tile.key)!;
    const startMs = currentShift?.startMs;
    const rowsForShift =
      shiftClocks.shiftRowsWindowStartMs === startMs && shiftClocks.shiftRowsByKey.size > 0;
    const { stopCounts } = props;
    return buildTvDetail({
      machine,
      tile,
      clock: extendRunClockToNow(
        machine,
        shiftClocks.byKey.get(tile.key),
        nowMs,
        currentShift?.endMs,
      ),
      rows: rowsForShift ? shiftClocks.shiftRowsByKey.get(tile.key) : undefined,
      rowsForShift,
      tail: tails.get(tile.key) ?? [],
      tally:
        shiftClocks.rollsWindowStartMs === startMs
          ? shiftClocks.rollsByKey.get(tile.key)
          : undefined,
      shift: currentShift ? { startMs: currentShift.startMs, endMs: currentShift.endMs } : null,
      stopEdges: stopCounts.byMachine[tile.key],
      latched: stopCounts.latched[tile.key] ?? [],
      stopsKnown: !stopCounts.loading && stopCounts.error === null,
      order: props.orderAssignments.get(machine.nodeId),
      nowMs,
    });
  };
  const dense = layout.perPage > TV_DENSE_TILES;
  const style = {
    "--s": scale.toFixed(4),
    "--u": `${layout.unit.toFixed(3)}px`,
    "--tv-gap": `${layout.gap}px`,
  } as CSSProperties;
  const escapeWord = zoom ? "Back" : filtered ? "Show all" : "Leave TV mode";
  return (
    <div
      className={`zuvo-tv${still ? " zuvo-tv-still" : ""}${dense ? " tv-dense" : ""}`}
      data-testid="tv-wall"
      data-theme={props.theme}
      data-skin={props.skin}
      style={style}
    >
      <GradeGradients />
      <TvHeader
        factoryName={props.factoryName}
        gatewaysOnline={props.gatewaysOnline}
        gatewaysTotal={props.gatewayUids.length}
        shift={currentShift}
        nowMs={nowMs}
        bar={allTiles.length > 0 ? fleetBar(allTiles) : null}
      />
      {allTiles.length > 0 && (
        <div className="tv-chips" role="group" aria-label="Show machines">
          {tvChips(counts, filter).map((chip) => (
            <button
              key={chip.filter}
              type="button"
              className={`tv-chip${chip.muted ? " tv-chip-muted" : ""}`}
              aria-pressed={chip.selected}
              onClick={() => setFilter(nextTvFilter(filter, chip.filter))}
            >
              <span className="tv-chip-count">{chip.count}</span>
              <span className="tv-chip-label">{chip.label}</span>
            </button>
          ))}
        </div>
      )}
      <div ref={holder} className="tv-holder" onKeyDown={onGridKey}>
        {allTiles.length === 0 ? (
          <p className="tv-empty">{EMPTY_TEXT}</p>
        ) : (
          <div
            className="tv-grid"
            style={{
              gridTemplateColumns: `repeat(${layout.columns}, ${layout.tileWidth}px)`,
              gridAutoRows: `${layout.tileHeight}px`,
            }}
          >
            {pageTiles.map((tile, index) => (
              <TvTile
                key={tile.key}
                tile={tile}
                tier={tier}
                index={index}
                hero={tile.key === zoomedKey}
                onOpen={open}
              />
            ))}
          </div>
        )}
      </div>
      {layout.pages > 1 && (
        <div className="tv-pager" role="status" aria-label={`Page ${page + 1} of ${layout.pages}`}>
          {Array.from({ length: layout.pages }, (_, n) => (
            <span key={n} className={`tv-pager-dot${n === page ? " tv-pager-on" : ""}`} />
          ))}
          <span className="tv-pager-text">{`${page + 1} / ${layout.pages}`}</span>
        </div>
      )}
      <TvControls
        hint={zoom ? "← → to change machine" : "Press a machine to zoom in"}
        escapeWord={escapeWord}
        onFullScreen={toggleTvFullScreen}
        onEscape={() => {
          if (zoom) closeZoom();
          else if (filtered) setFilter("total");
          else onClose();
        }}
      />
      {zoom && zoomedTile && (
        <TvZoomDialog
          name={zoomedTile.name}
          stepCount={zoom.steps}
          from={zoom.from}
          closing={zoom.closing}
          windowSize={windowSize}
          onStep={stepZoom}
          onClose={closeZoom}
          onGone={zoomGone}
          restoreFocus={restoreFocus}
        >
          <TvMachineDetail
            tile={zoomedTile}
            detail={zoomedDetail(zoomedTile)}
            shiftTitle={currentShift ? ` · ${currentShift.name} shift ${currentShift.window}` : ""}
          />
        </TvZoomDialog>
      )}
    </div>
  );
}
