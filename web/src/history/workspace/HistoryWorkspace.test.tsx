import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { createRef } from "react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { RecordRow } from "../dialogs/reasonDialogParts";
import { SilentResizeObserver } from "../../testing/fakeObservers";
import type { RollDialogRow } from "../dialogs/rollsDialogModel";
import type { HistoryWorkspaceModel, WorkerHistoryRow } from "./historyRows";
import { HistoryWorkspace } from "./HistoryWorkspace";
import type { CalendarDay } from "./recordedDays";

const record = (n: string, over: Partial<RecordRow> = {}): RecordRow => ({
  n,
  recordKey: `fault:${n}`,
  at: `8:0${n}:00 AM`,
  date: "5 Feb 2026",
  onsetWord: "OCCURRED",
  res: `8:1${n}:00 AM`,
  resDate: "5 Feb 2026",
  resolveWord: "RESOLVED",
  resolveInk: "var(--run)",
  durLabel: "10m",
  sourceMark: "≈ ",
  sourceTitle: "estimated from the minute readings",
  ...over,
});

function reasonModel(over: Partial<HistoryWorkspaceModel> = {}): HistoryWorkspaceModel {
  return {
    kind: "reason",
    recordScope: "GW1_N1:1000:current:gate",
    title: "A-07 / Gate open",
    sub: "STOP REASON",
    recordsPending: false,
    recordsFailed: false,
    recordsError: "",
    isStandardReason: true,
    isWorkerPresence: false,
    hasTabs: true,
    tabs: [
      { label: "Current shift", pending: false, go: vi.fn() },
      { label: "Previous shift", pending: false, go: vi.fn() },
      { label: "Date + shift", pending: false, go: vi.fn() },
    ],
    selectedTab: "current",
    resetTimeline: vi.fn(),
    rangeLine: "Shift A (6:00 AM–2:00 PM) · 5 Feb 2026, 6:00 AM → 5 Feb 2026, 9:00 AM",
    countLine: "",
    emptyLine: "",
    dayHeader: "3 OCCURRED · 2 RESOLVED",
    note: "",
    setLine: "",
    statusWord: "Active",
    statusInk: "var(--off)",
    ledger: [
      { label: "LOST TIME", value: "00:30:00", sub: "sum of this shift", ink: "var(--stop)" },
    ],
    rows: [
      record("3", { res: "—", resolveWord: "STILL OPEN", durLabel: "Open", resDate: "" }),
      record("2"),
      record("1"),
    ],
    rolls: [],
    ...over,
  };
}

function renderWorkspace(model: HistoryWorkspaceModel | null, covered = false) {
  const background = document.createElement("div");
  const opener = document.createElement("button");
  opener.textContent = "Gate open";
  background.append(opener);
  document.body.append(background);
  backgrounds.push(background);
  opener.focus();
  const backgroundRef = createRef<HTMLElement>() as { current: HTMLElement | null };
  backgroundRef.current = background;
  const onClose = vi.fn();
  const view = (m: HistoryWorkspaceModel | null, c: boolean) => (
    <HistoryWorkspace
      modal={m}
      onClose={onClose}
      backgroundRef={backgroundRef}
      coveredByDialog={c}
    />
  );
  const rendered = render(view(model, covered));
  return {
    ...rendered,
    background,
    opener,
    onClose,
    update: (m: HistoryWorkspaceModel | null, c = false) => rendered.rerender(view(m, c)),
  };
}

const selectedRow = () => screen.getByRole("button", { pressed: true });
const detail = () =>
  screen.getByText("SELECTED RECORD").closest(".zuvo-hist-detail") as HTMLElement;

// The split panes measure themselves; the test DOM has nothing to measure.
beforeAll(() => vi.stubGlobal("ResizeObserver", SilentResizeObserver));
afterAll(() => vi.unstubAllGlobals());
const backgrounds: HTMLElement[] = [];
afterEach(() => backgrounds.splice(0).forEach((background) => background.remove()));

describe("the history workspace", () => {
  it("draws the reason's header, figures and rows, an open end as Ongoing", () => {
    renderWorkspace(reasonModel());
    const dialog = screen.getByRole("dialog", { name: "A-07 / Gate open" });
    expect(within(dialog).getByText("STOP REASON")).toBeTruthy();
    expect(within(dialog).getByText("CURRENT STATUS").nextSibling?.textContent).toBe("Active");
    expect(within(dialog).getByText("00:30:00")).toBeTruthy();
    expect(within(dialog).getByRole("heading", { name: "3 OCCURRED · 2 RESOLVED" })).toBeTruthy();
    expect(selectedRow().textContent).toContain("#3STILL OPENOpen");
    expect(selectedRow().textContent).toContain("8:03:00 AM → Ongoing");
    expect(within(detail()).getByText("≈ estimated from the minute readings")).toBeTruthy();
    expect(screen.getByRole("tab", { name: "Current shift" }).getAttribute("aria-selected")).toBe(
      "true",
    );
    expect(screen.getByRole("separator", { name: "Resize record and detail panes" })).toBeTruthy();
  });

  it("keeps the selected record for the same scope and starts a new scope at its first row", () => {
    const first = renderWorkspace(reasonModel());
    fireEvent.click(screen.getByText("8:02:00 AM → 8:12:00 AM").closest("button") as HTMLElement);
    expect(within(detail()).getByText("#2")).toBeTruthy();
    first.unmount();

    const again = renderWorkspace(reasonModel());
    expect(within(detail()).getByText("#2")).toBeTruthy();
    again.update(reasonModel({ recordScope: "GW1_N1:500:previous:gate" }));
    expect(within(detail()).getByText("#3")).toBeTruthy();
  });

  it("moves the selection with the arrow keys, Home and End, and the focus with it", async () => {
    renderWorkspace(reasonModel());
    const list = selectedRow().parentElement as HTMLElement;
    const keyTo = async (key: string, n: string) => {
      fireEvent.keyDown(document.activeElement ?? list, { key });
      expect(within(detail()).getByText(`#${n}`)).toBeTruthy();
      await waitFor(() => expect(document.activeElement).toBe(selectedRow()));
    };
    selectedRow().focus();
    await keyTo("ArrowDown", "2");
    await keyTo("End", "1");
    await keyTo("ArrowDown", "1");
    await keyTo("Home", "3");
    await keyTo("ArrowUp", "3");
  });

  it("holds the background inert while open and gives the focus back to the opener on closing", async () => {
    const { background, opener, update } = renderWorkspace(reasonModel());
    expect(background.hasAttribute("inert")).toBe(true);
    expect(document.activeElement).toBe(screen.getByRole("dialog"));
    update(null);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(background.hasAttribute("inert")).toBe(false);
    expect(document.activeElement).toBe(opener);
  });

  it("ignores Escape while a prompt covers it and restores the focus when uncovered", () => {
    const { onClose, update } = renderWorkspace(reasonModel());
    const dateTab = screen.getByRole("tab", { name: "Date + shift" });
    dateTab.focus();
    update(reasonModel(), true);
    const dialog = screen.getByRole("dialog", { hidden: true });
    expect(dialog.hasAttribute("inert")).toBe(true);
    expect(dialog.getAttribute("aria-hidden")).toBe("true");
    // the prompt takes the focus and closes again
    dateTab.blur();
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.mouseDown(dialog.parentElement as HTMLElement);
    expect(onClose).not.toHaveBeenCalled();

    update(reasonModel(), false);
    expect(dialog.hasAttribute("inert")).toBe(false);
    expect(document.activeElement).toBe(dateTab);
    const workspaceKeys = vi.fn();
    window.addEventListener("keydown", workspaceKeys);
    fireEvent.keyDown(document, { key: "Escape" });
    window.removeEventListener("keydown", workspaceKeys);
    expect(onClose).toHaveBeenCalledOnce();
    expect(workspaceKeys).not.toHaveBeenCalled();
  });

  it("cycles Tab within the dialog", () => {
    renderWorkspace(reasonModel());
    const close = screen.getByRole("button", { name: "Close history" });
    const last = screen.getByRole("button", { name: "Close" });
    last.focus();
    fireEvent.keyDown(document, { key: "Tab" });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(document, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(last);
  });

  it("hands the tab, reset and close presses to the model", () => {
    const model = reasonModel();
    const { onClose } = renderWorkspace(model);
    fireEvent.click(screen.getByRole("tab", { name: "Previous shift" }));
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    fireEvent.mouseDown(screen.getByRole("dialog").parentElement as HTMLElement);
    expect(model.tabs[1].go).toHaveBeenCalledOnce();
    expect(model.resetTimeline).toHaveBeenCalledOnce();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("shows skeletons while the records load and the failure text after", () => {
    const { update } = renderWorkspace(reasonModel({ recordsPending: true }));
    expect(screen.getByRole("status").textContent).toBe("Loading history records");
    expect(screen.queryByRole("button", { pressed: true })).toBeNull();
    update(
      reasonModel({
        recordsFailed: true,
        recordsError: "Could not load records for this shift",
        rows: [],
        countLine: "Could not load records for this shift",
      }),
    );
    expect(
      screen
        .getAllByText("Could not load records for this shift")
        .some((el) => el.getAttribute("role") === "status"),
    ).toBe(true);
  });

  it("draws the progress circle of a roll in progress", () => {
    const roll = (n: string, over: Partial<RollDialogRow> = {}): RollDialogRow => ({
      n,
      recordKey: `roll:${n}`,
      started: "7:00:00 AM",
      sDate: "5 Feb 2026",
      ended: "7:40:00 AM",
      eDate: "5 Feb 2026",
      endLabel: "ENDED",
      dur: "40m",
      state: "COMPLETED",
      state_ink: "var(--run)",
      line: "Counter 500 · Set 500 · 100%",
      gap: "",
      ...over,
    });
    renderWorkspace(
      reasonModel({
        kind: "rolls",
        sub: "ROLLS",
        title: "A-07 / Rolls",
        recordScope: "GW1_N1:1000:current:rolls",
        ledger: [],
        rows: [],
        countLine: "1 roll",
        setLine: "Set value 500",
        rolls: [
          roll("2", {
            ended: "—",
            eDate: "",
            dur: "12m",
            state: "IN PROGRESS",
            state_ink: "var(--stop)",
            line: "Counter 185 · Set 500 · 37%",
          }),
          roll("1"),
        ],
      }),
    );
    expect(screen.queryByText("CURRENT STATUS")).toBeNull();
    expect(screen.getByText("Set value 500")).toBeTruthy();
    expect(selectedRow().textContent).toContain("7:00:00 AM → Ongoing");
    expect(within(detail()).getByText("CURRENT ROLL PROGRESS").nextSibling?.textContent).toBe(
      "37%",
    );
    const arc = detail().querySelector("circle[data-share]");
    expect(arc?.getAttribute("data-share")).toBe("37");
    const [drawn, rest] = (arc?.getAttribute("stroke-dasharray") ?? "").split(" ").map(Number);
    expect(drawn / (drawn + rest)).toBeCloseTo(0.37, 3);
    act(() => {
      fireEvent.click(screen.getByText("7:00:00 AM → 7:40:00 AM").closest("button") as HTMLElement);
    });
    expect(detail().querySelector("circle[data-share]")).toBeNull();
  });
});

describe("the worker history in the history workspace", () => {
  const signIn = (id: string, when: string, time: string, where: string): WorkerHistoryRow => ({
    recordKey: id,
    when,
    time,
    where,
    serviceFigures: [
      {
        label: "AVG FAULT RESOLVE TIME",
        value: "1 min 30 sec",
        tip: "Only this worker's sign-in periods.",
      },
    ],
  });
  const days: CalendarDay[] = Array.from({ length: 35 }, (_, i) => ({
    dayKey: `d${i}`,
    dayOfMonth: i + 1,
    hours: "—",
    bg: "rgba(130,145,165,.10)",
    ink: "var(--ink3)",
    tip: "no sign-in recorded",
    open: null,
  }));
  const workerModel = (over: Partial<HistoryWorkspaceModel> = {}): HistoryWorkspaceModel =>
    reasonModel({
      kind: "workerHistory",
      recordScope: "worker:12",
      title: "Asha Rao · w0012",
      sub: "WORKER HISTORY",
      isStandardReason: false,
      hasTabs: false,
      tabs: [],
      dayHeader: "",
      ledger: [],
      statusWord: "",
      note: "Panel code 12 entered on the machine keypad",
      rows: [
        signIn("s1", "5 Feb 2026 · B Shift", "10:00 AM → running", "Alpha · on the machine now"),
        signIn("s0", "4 Feb 2026 · Shift", "12:00 PM → 2:00 PM", "Alpha · 2 hr"),
      ],
      calendar: days,
      onSelectRecord: vi.fn(),
      ...over,
    });
  const tile = (label: string) =>
    [...document.querySelectorAll(".zuvo-hist-tile")].find((t) =>
      t.textContent?.startsWith(label),
    ) as HTMLElement;

  it("draws the summary, the note, the recorded days and the sessions with their figures", () => {
    renderWorkspace(workerModel());
    const dialog = screen.getByRole("dialog", { name: "Asha Rao · w0012" });
    expect(dialog.getAttribute("data-modal-kind")).toBe("workerHistory");
    expect(tile("WORKER HISTORY").textContent).toBe("WORKER HISTORY2listed sessions");
    expect(tile("CALENDAR").textContent).toBe("CALENDARLast 5 weeksrecorded days and hours");
    expect(screen.queryByText("CURRENT STATUS")).toBeNull();
    expect(screen.getByText("Panel code 12 entered on the machine keypad")).toBeTruthy();
    const chart = within(screen.getByRole("region", { name: "Recorded days" }));
    expect(chart.getByText("RECORDED DAYS")).toBeTruthy();
    expect(dialog.querySelector(".zuvo-hist-workspace--wide")).toBeNull();

    const records = within(screen.getByRole("region", { name: "Records" }));
    expect(records.getByText("COMPLETE RECORD")).toBeTruthy();
    expect(records.getByRole("heading").textContent).toBe("2 sessions");
    expect(selectedRow().textContent).toBe(
      "5 Feb 2026 · B Shift10:00 AM → running · Alpha · on the machine now",
    );
    const fields = [...detail().querySelectorAll(".zuvo-hist-field")].map((f) => f.textContent);
    expect(fields).toEqual([
      "WHEN5 Feb 2026 · B Shift",
      "MACHINEAlpha · on the machine now",
      "TIME10:00 AM → running",
      "AVG FAULT RESOLVE TIME1 min 30 secOnly this worker's sign-in periods.",
    ]);
    expect(within(detail()).getByText("#1")).toBeTruthy();
  });

  it("tells the model the selected sign-in once per change of row or worker", async () => {
    const model = workerModel({ recordScope: "worker:14" });
    const { update } = renderWorkspace(model);
    const told = model.onSelectRecord as ReturnType<typeof vi.fn>;
    expect(told.mock.calls).toEqual([["s1"]]);
    // A new model with the same rows, as every tick builds, selects nothing new.
    update({ ...model, rows: [...model.rows] });
    expect(told).toHaveBeenCalledOnce();
    selectedRow().focus();
    fireEvent.keyDown(selectedRow(), { key: "ArrowDown" });
    expect(within(detail()).getByText("#2")).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(selectedRow()));
    expect(told.mock.calls).toEqual([["s1"], ["s0"]]);
    update({ ...model, recordScope: "worker:15" });
    expect(told.mock.calls).toEqual([["s1"], ["s0"], ["s1"]]);
  });

  it("shows skeletons while the sign-ins load and the failure in both sections after", () => {
    const { container, update } = renderWorkspace(workerModel({ recordsPending: true }));
    expect(screen.getByRole("status").textContent).toBe("Loading history records");
    expect(container.ownerDocument.querySelectorAll(".zuvo-hist-day-skeleton")).toHaveLength(35);
    expect(screen.queryByRole("button", { pressed: true })).toBeNull();
    update(
      workerModel({
        recordsFailed: true,
        recordsError: "Could not load records for this shift",
        note: "Worker history could not be fully checked.",
        rows: [],
      }),
    );
    expect(tile("WORKER HISTORY").textContent).toBe("WORKER HISTORY—listed sessions");
    const failures = screen.getAllByText("Could not load records for this shift");
    expect(failures.map((el) => el.getAttribute("role"))).toEqual(["status", "status"]);
    expect(screen.getByRole("heading", { name: "0 sessions" })).toBeTruthy();
  });
});
