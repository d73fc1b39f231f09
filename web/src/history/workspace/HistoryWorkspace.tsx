// The large dialog in which the user reads the past of a machine or a worker: the episodes of one
// stop reason, the rolls of one window, or a worker's sign-ins and recorded days. It draws only
// from the dialog model; it keeps the selected record and the split between the record list and
// the detail pane.
import { AnimatePresence, motion, useIsPresent, useReducedMotion } from "framer-motion";
import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type RefObject,
} from "react";
import { Group, Panel, Separator, useGroupRef } from "react-resizable-panels";
import { RevealOnReady } from "../../theme/motion/RevealOnReady";
import type { RecordRow } from "../dialogs/reasonDialogParts";
import type { RollDialogRow } from "../dialogs/rollsDialogModel";
import {
  emptyMessage,
  historyRows,
  PROGRESS_RADIUS,
  progressDash,
  recordsHeading,
  recordsKicker,
  rememberedSelection,
  rememberSelection,
  rollProgress,
  rowFace,
  summaryTiles,
  tabIdAt,
  uncertainDuration,
  WORKER_HISTORY,
  type HistoryRow,
  type HistoryWorkspaceModel,
  type WorkerHistoryRow,
} from "./historyRows";
import { RecordedDays } from "./RecordedDays";
import { useHistoryFocus } from "./useHistoryFocus";
import "./historyWorkspace.css";

interface HistoryWorkspaceProps {
  /** The open history dialog; null once it closed, while it leaves. */
  modal: HistoryWorkspaceModel | null;
  onClose: () => void;
  backgroundRef: RefObject<HTMLElement | null>;
  coveredByDialog?: boolean;
}

const TITLE_ID = "zuvo-history-workspace-title";
const EASE = [0.2, 0.8, 0.2, 1] as const;
const RECORDS_PANEL = "zuvo-hist-records";
const DETAIL_PANEL = "zuvo-hist-detail";
const DEFAULT_SPLIT = { [RECORDS_PANEL]: 58, [DETAIL_PANEL]: 42 };
const STILL = { opacity: 1, y: 0, scale: 1 };

export function HistoryWorkspace({
  modal,
  onClose,
  backgroundRef,
  coveredByDialog = false,
}: HistoryWorkspaceProps) {
  return (
    <AnimatePresence>
      {modal && (
        <HistoryDialog
          key={`${modal.kind}:${modal.title}`}
          model={modal}
          onClose={onClose}
          backgroundRef={backgroundRef}
          covered={coveredByDialog}
        />
      )}
    </AnimatePresence>
  );
}

interface DialogProps {
  model: HistoryWorkspaceModel;
  onClose: () => void;
  backgroundRef: RefObject<HTMLElement | null>;
  covered: boolean;
}

function HistoryDialog({ model, onClose, backgroundRef, covered }: DialogProps) {
  const reduced = useReducedMotion() === true;
  const present = useIsPresent();
  const dialogRef = useRef<HTMLDivElement>(null);
  useHistoryFocus({ dialogRef, backgroundRef, open: present, covered, onClose });

  const pending = model.recordsPending === true;
  const failed = model.recordsFailed === true;
  const rows = useMemo(() => historyRows(model), [model]);
  const [chosenKey, setChosenKey] = useState(rememberedSelection);
  const selectedIndex = Math.max(
    0,
    rows.findIndex((row) => row.key === chosenKey),
  );
  const selected = rows.length > 0 ? rows[selectedIndex] : undefined;
  useEffect(() => {
    if (selected) rememberSelection(selected.key);
  }, [selected]);
  // Keyed by the row's key, which carries the scope: a new model with the same row tells nothing.
  const selectedRecord = selected?.kind === "workerHistory" ? selected.row.recordKey : "";
  const tellSelected = useRef(model.onSelectRecord);
  tellSelected.current = model.onSelectRecord;
  const selectedKey = selected?.key;
  useEffect(() => {
    if (selectedRecord) tellSelected.current?.(selectedRecord);
  }, [selectedKey, selectedRecord]);
  const worker = model.kind === WORKER_HISTORY;

  const onBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget && !covered) onClose();
  };
  const fade = reduced ? { duration: 0 } : { duration: 0.18 };
  return (
    <motion.div
      className="zuvo-dialog-backdrop zuvo-dialog-backdrop-large"
      initial={reduced ? false : { opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={reduced ? { opacity: 1 } : { opacity: 0 }}
      transition={fade}
      onMouseDown={onBackdrop}
    >
      <motion.div
        ref={dialogRef}
        className="zuvo-hist-dialog zuvo-modal"
        role="dialog"
        aria-modal="true"
        aria-hidden={covered || undefined}
        aria-labelledby={TITLE_ID}
        data-modal-kind={model.kind}
        tabIndex={-1}
        initial={reduced ? false : { opacity: 0, y: 16, scale: 0.988 }}
        animate={STILL}
        exit={reduced ? STILL : { opacity: 0, y: 10, scale: 0.994 }}
        transition={reduced ? { duration: 0 } : { duration: 0.25, ease: EASE }}
      >
        <header className="zuvo-hist-header">
          <span className="ms zuvo-hist-header-icon" aria-hidden="true">
            schedule
          </span>
          <div className="zuvo-hist-header-text">
            <div className="zuvo-hist-kicker">{model.sub}</div>
            <h2 id={TITLE_ID} className="zuvo-hist-title">
              {model.title}
            </h2>
          </div>
          <button
            type="button"
            className="zuvo-hist-icon-button"
            aria-label="Close history"
            onClick={onClose}
          >
            <span className="ms" aria-hidden="true">
              close
            </span>
          </button>
        </header>
        {model.hasTabs && <WindowBar model={model} reduced={reduced} />}
        {!pending && model.hasTabs && model.countLine && (
          <p className="zuvo-hist-coverage">
            <span className="ms" aria-hidden="true">
              info
            </span>
            {model.countLine}
          </p>
        )}
        <Summary model={model} pending={pending} rowCount={rows.length} />
        {worker && model.note && <p className="zuvo-hist-note">{model.note}</p>}
        {model.kind === "rolls" && model.setLine && (
          <p className="zuvo-hist-note">{model.setLine}</p>
        )}
        <RevealOnReady
          pending={pending}
          ready={!failed}
          className={`zuvo-hist-workspace${worker ? "" : " zuvo-hist-workspace--wide"}`}
        >
          {worker && (
            <RecordedDays
              days={model.calendar ?? []}
              pending={pending}
              error={failed ? (model.recordsError ?? "") : ""}
            />
          )}
          <Records
            model={model}
            rows={rows}
            selectedIndex={selectedIndex}
            onSelect={setChosenKey}
            pending={pending}
            noWorker={model.isWorkerPresence}
          />
        </RevealOnReady>
        <footer className="zuvo-hist-footer">
          <span className="zuvo-hist-footer-hint">
            <span className="ms" aria-hidden="true">
              check
            </span>
            Select a row to see its details
          </span>
          <button type="button" className="zuvo-hist-button" onClick={onClose}>
            Close
          </button>
        </footer>
      </motion.div>
    </motion.div>
  );
}

function WindowBar({ model, reduced }: { model: HistoryWorkspaceModel; reduced: boolean }) {
  return (
    <div className="zuvo-hist-window-bar">
      <div className="zuvo-hist-tabs" role="tablist" aria-label="Shift">
        {model.tabs.map((tab, i) => {
          const chosen = model.selectedTab === tabIdAt(i);
          return (
            <button
              key={tabIdAt(i)}
              type="button"
              role="tab"
              aria-selected={chosen}
              aria-busy={tab.pending || undefined}
              className="zuvo-hist-tab"
              onClick={tab.go}
            >
              {chosen &&
                (reduced ? (
                  <span className="zuvo-hist-tab-highlight" />
                ) : (
                  <motion.span
                    layoutId="zuvo-hist-tab-highlight"
                    className="zuvo-hist-tab-highlight"
                    transition={{ duration: 0.17 }}
                  />
                ))}
              <span className="zuvo-hist-tab-label">{tab.label}</span>
            </button>
          );
        })}
      </div>
      <button type="button" className="zuvo-hist-button" onClick={model.resetTimeline}>
        <span className="ms" aria-hidden="true">
          restart_alt
        </span>
        Reset
      </button>
      <span className="zuvo-hist-range">{model.rangeLine}</span>
    </div>
  );
}

function Skeleton({ wide }: { wide?: boolean }) {
  return <span className={`zuvo-skel zuvo-hist-skel${wide ? " zuvo-hist-skel--wide" : ""}`} />;
}

interface SummaryProps {
  model: HistoryWorkspaceModel;
  pending: boolean;
  rowCount: number;
}

function Summary({ model, pending, rowCount }: SummaryProps) {
  const tiles = summaryTiles(model, rowCount);
  return (
    <div className="zuvo-hist-summary">
      {pending && (
        <span role="status" className="zuvo-sr-only">
          Loading history records
        </span>
      )}
      {model.kind === "reason" && (
        <div className="zuvo-hist-tile">
          <div className="zuvo-hist-tile-label">CURRENT STATUS</div>
          <div className="zuvo-hist-tile-value" style={{ color: model.statusInk }}>
            {pending ? <Skeleton /> : model.statusWord}
          </div>
        </div>
      )}
      {tiles.map((tile) => (
        <div key={tile.label} className="zuvo-hist-tile">
          <div className="zuvo-hist-tile-label">{tile.label}</div>
          <div className="zuvo-hist-tile-value" style={{ color: tile.ink }}>
            {pending ? <Skeleton /> : tile.value}
          </div>
          {tile.sub && <div className="zuvo-hist-tile-sub">{tile.sub}</div>}
        </div>
      ))}
    </div>
  );
}

interface RecordsProps {
  model: HistoryWorkspaceModel;
  rows: readonly HistoryRow[];
  selectedIndex: number;
  onSelect: (key: string) => void;
  pending: boolean;
  noWorker: boolean;
}

function Records({ model, rows, selectedIndex, onSelect, pending, noWorker }: RecordsProps) {
  const groupRef = useGroupRef();
  const heading = recordsHeading(model, rows.length);
  return (
    <section className="zuvo-hist-records" aria-label="Records">
      <div className="zuvo-hist-records-head">
        <div>
          <div className="zuvo-hist-kicker">{recordsKicker(model, rows.length)}</div>
          {pending ? (
            <Skeleton wide />
          ) : (
            heading && <h3 className="zuvo-hist-records-heading">{heading}</h3>
          )}
        </div>
        <button
          type="button"
          className="zuvo-hist-button"
          onClick={() => groupRef.current?.setLayout(DEFAULT_SPLIT)}
        >
          Reset panes
        </button>
      </div>
      {pending ? (
        <div className="zuvo-hist-skeleton-panes" aria-hidden="true">
          <div className="zuvo-hist-skeleton-rows">
            {[0, 1, 2, 3, 4].map((i) => (
              <Skeleton key={i} wide />
            ))}
          </div>
          <Skeleton wide />
        </div>
      ) : rows.length > 0 ? (
        <Group orientation="horizontal" groupRef={groupRef} className="zuvo-hist-split">
          <Panel id={RECORDS_PANEL} defaultSize="58" minSize={235}>
            <RecordList
              rows={rows}
              selectedIndex={selectedIndex}
              onSelect={onSelect}
              noWorker={noWorker}
            />
          </Panel>
          <Separator className="zuvo-hist-separator" aria-label="Resize record and detail panes" />
          <Panel id={DETAIL_PANEL} defaultSize="42" minSize={255}>
            <Detail item={rows[selectedIndex]} position={selectedIndex + 1} noWorker={noWorker} />
          </Panel>
        </Group>
      ) : (
        <p className="zuvo-hist-empty" role={model.recordsFailed ? "status" : undefined}>
          {emptyMessage(model)}
        </p>
      )}
    </section>
  );
}

const MOVES: Record<string, (at: number, count: number) => number> = {
  ArrowDown: (at, count) => Math.min(count - 1, at + 1),
  ArrowUp: (at) => Math.max(0, at - 1),
  Home: () => 0,
  End: (_, count) => count - 1,
};

interface ListProps {
  rows: readonly HistoryRow[];
  selectedIndex: number;
  onSelect: (key: string) => void;
  noWorker: boolean;
}

function RecordList({ rows, selectedIndex, onSelect, noWorker }: ListProps) {
  const listRef = useRef<HTMLDivElement>(null);
  const buttonAt = useCallback(
    (index: number) =>
      listRef.current?.querySelectorAll<HTMLElement>(".zuvo-hist-row")[index] ?? null,
    [],
  );
  useEffect(() => {
    buttonAt(selectedIndex)?.scrollIntoView?.({ block: "nearest" });
  }, [buttonAt, selectedIndex, rows]);
  const onKeyDown = (event: KeyboardEvent) => {
    const move = Object.hasOwn(MOVES, event.key) ? MOVES[event.key] : undefined;
    if (!move || rows.length === 0) return;
    event.preventDefault();
    const next = move(selectedIndex, rows.length);
    onSelect(rows[next].key);
    requestAnimationFrame(() => buttonAt(next)?.focus());
  };
  return (
    <div className="zuvo-hist-list" ref={listRef} onKeyDown={onKeyDown}>
      <div className="zuvo-hist-list-captions" aria-hidden="true">
        <span>EVENT / STATUS</span>
        <span>RECORDED TIME</span>
      </div>
      {rows.map((item, i) => (
        <RecordButton
          key={item.key}
          item={item}
          selected={i === selectedIndex}
          onSelect={onSelect}
          noWorker={noWorker}
        />
      ))}
    </div>
  );
}

interface RecordButtonProps {
  item: HistoryRow;
  selected: boolean;
  onSelect: (key: string) => void;
  noWorker: boolean;
}

// A key press redraws the two rows whose selection changed, not every row of a long list.
const RecordButton = memo(function RecordButton({
  item,
  selected,
  onSelect,
  noWorker,
}: RecordButtonProps) {
  const face = rowFace(item, noWorker);
  return (
    <button
      type="button"
      className="zuvo-hist-row"
      data-row-key={item.key}
      aria-pressed={selected}
      onClick={() => onSelect(item.key)}
    >
      <span className="zuvo-hist-row-line">
        {face.number && <span className="zuvo-hist-row-n">#{face.number}</span>}
        <span className="zuvo-hist-row-title" style={{ color: face.titleInk }}>
          {face.title}
        </span>
        {face.duration && <DurationChip text={face.duration} />}
      </span>
      <span className="zuvo-hist-row-times">{face.line}</span>
    </button>
  );
});

function DurationChip({ text }: { text: string }) {
  const uncertain = uncertainDuration(text);
  return (
    <span className={`zuvo-hist-chip${uncertain ? " zuvo-hist-chip--uncertain" : ""}`}>{text}</span>
  );
}

function Field({ label, value, note }: { label: string; value: string; note?: string }) {
  return (
    <div className="zuvo-hist-field">
      <div className="zuvo-hist-field-label">{label}</div>
      <div className="zuvo-hist-field-value">{value || "—"}</div>
      {note && <div className="zuvo-hist-field-note">{note}</div>}
    </div>
  );
}

const Arrow = () => (
  <span className="ms zuvo-hist-arrow" aria-hidden="true">
    arrow_downward
  </span>
);

function Detail({
  item,
  position,
  noWorker,
}: {
  item: HistoryRow;
  position: number;
  noWorker: boolean;
}) {
  const n = item.kind === "workerHistory" ? "" : item.row.n;
  const number = n && n !== "↳" && n !== "·" ? n : position;
  return (
    <div className="zuvo-hist-detail" aria-live="polite">
      <div className="zuvo-hist-detail-caption">
        <span>SELECTED RECORD</span>
        <span>#{number}</span>
      </div>
      {item.kind === "rolls" ? (
        <RollDetail row={item.row} />
      ) : item.kind === "workerHistory" ? (
        <SignInDetail row={item.row} />
      ) : (
        <ReasonDetail row={item.row} noWorker={noWorker} />
      )}
    </div>
  );
}

function ReasonDetail({ row, noWorker }: { row: RecordRow; noWorker: boolean }) {
  const showSource =
    row.sourceTitle !== "" && !noWorker && (row.sourceMark !== "" || row.keepSourceNote === true);
  return (
    <>
      <div className="zuvo-hist-status-line">
        <span style={{ color: row.resolveInk }}>{noWorker ? "NO WORKER" : row.resolveWord}</span>
        <DurationChip text={row.durLabel} />
      </div>
      <Field label={row.onsetWord} value={row.at} note={row.date} />
      <Arrow />
      <Field label={row.resolveWord} value={row.res} note={row.resDate} />
      {showSource && (
        <p className="zuvo-hist-source">
          {row.sourceMark}
          {row.sourceTitle}
        </p>
      )}
    </>
  );
}

function SignInDetail({ row }: { row: WorkerHistoryRow }) {
  return (
    <>
      <Field label="WHEN" value={row.when} />
      <Field label="MACHINE" value={row.where} />
      <Field label="TIME" value={row.time} />
      {row.serviceFigures.map((figure) => (
        <Field key={figure.label} label={figure.label} value={figure.value} note={figure.tip} />
      ))}
    </>
  );
}

function RollDetail({ row }: { row: RollDialogRow }) {
  const share = rollProgress(row);
  return (
    <>
      <div className="zuvo-hist-status-line">
        <span style={{ color: row.state_ink }}>{row.state}</span>
        <DurationChip text={row.dur} />
      </div>
      {share !== null && (
        <div className="zuvo-hist-progress">
          <svg viewBox="0 0 40 40" width="40" height="40" aria-hidden="true">
            <circle
              cx="20"
              cy="20"
              r={PROGRESS_RADIUS}
              fill="none"
              stroke="var(--c3, #263038)"
              strokeWidth="5"
            />
            <circle
              data-share={share}
              cx="20"
              cy="20"
              r={PROGRESS_RADIUS}
              fill="none"
              stroke="var(--cy)"
              strokeWidth="5"
              strokeDasharray={progressDash(share)}
              transform="rotate(-90 20 20)"
            />
          </svg>
          <div>
            <div className="zuvo-hist-field-label">CURRENT ROLL PROGRESS</div>
            <div className="zuvo-hist-field-value">{share}%</div>
          </div>
        </div>
      )}
      <Field label="STARTED" value={row.started} note={row.sDate} />
      <Arrow />
      <Field label={row.endLabel} value={row.ended} note={row.eDate} />
      <p className="zuvo-hist-line">{row.line}</p>
      {row.gap && <p className="zuvo-hist-line">{row.gap}</p>}
    </>
  );
}
