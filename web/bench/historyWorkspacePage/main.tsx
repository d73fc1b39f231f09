// The history workspace alone with a stop reason of 500 records, so a key's cost is its own.
import { createRoot } from "react-dom/client";
import { HistoryWorkspace } from "../../src/history/workspace/HistoryWorkspace";

const ROWS = 500;
const time = (i: number) =>
  `${8 + (Math.floor(i / 60) % 12)}:${String(i % 60).padStart(2, "0")}:00 AM`;
const rows = Array.from({ length: ROWS }, (_, i) => ({
  n: String(ROWS - i),
  recordKey: `observed:${i}`,
  at: time(i),
  date: "5 Feb 2026",
  onsetWord: "OCCURRED",
  res: time(i + 1),
  resDate: "5 Feb 2026",
  resolveWord: "RESOLVED",
  resolveInk: "var(--run)",
  durLabel: "1 min 0 sec",
  sourceMark: "≈ ",
  sourceTitle: "estimated from the minute readings",
}));
const noop = () => {};
const background = { current: document.getElementById("background") };
createRoot(document.getElementById("root") as HTMLElement).render(
  <HistoryWorkspace
    modal={{
      kind: "reason",
      recordScope: "GW1_N1:0:current:gate",
      title: "A-07 / Gate open",
      sub: "STOP REASON",
      recordsPending: false,
      recordsFailed: false,
      isStandardReason: true,
      isWorkerPresence: false,
      hasTabs: true,
      tabs: ["Current shift", "Previous shift", "Date + shift"].map((label) => ({
        label,
        pending: false,
        go: noop,
      })),
      selectedTab: "current",
      resetTimeline: noop,
      rangeLine: "Shift A",
      countLine: "",
      dayHeader: `${ROWS} OCCURRED · ${ROWS} RESOLVED`,
      note: "",
      setLine: "",
      statusWord: "Clear",
      statusInk: "var(--run)",
      ledger: [],
      rows,
      rolls: [],
    }}
    onClose={noop}
    backgroundRef={background}
  />,
);
document.title = "bench ready";
