import { describe, expect, it, vi } from "vitest";
import { INBOX_KINDS, MACHINE_ALERT_KINDS, type InboxKind } from "../../../alerts/alertKinds";
import {
  alertsEmptyText,
  buildNotificationSettingsModel,
  notificationPlatform,
  type NotificationCell,
  type SwitchCell,
} from "./notificationSettingsModel";
import type { NotifyPrefs } from "../../../alerts/notifyPrefs";
import { notificationSettingsInputs } from "../../../testing/notificationSettingsInputs";

const inputs = notificationSettingsInputs;

const build = (...args: Parameters<typeof inputs>) =>
  buildNotificationSettingsModel(inputs(...args));
const row = (model: ReturnType<typeof build>, id: string) => model.rows.find((r) => r.id === id)!;
const sub = (model: ReturnType<typeof build>, kind: string) =>
  row(model, "machines").subRows.find((r) => r.kind === kind)!;
const captions = (cells: readonly NotificationCell[]) => cells.map((c) => c.caption);

describe("the header, cells and footnote", () => {
  it("in a browser keeps INBOX cells only, reads INBOX and points at the desktop app", () => {
    const model = build(() => {}, { native: false, supported: false, permission: null });
    expect(model).toMatchObject({ state: "INBOX", columns: "minmax(0,1fr) 150px", native: false });
    for (const r of model.rows) {
      expect(captions(r.cells)).toEqual(["INBOX"]);
      for (const s of r.subRows) expect(captions(s.cells)).toEqual(["INBOX"]);
    }
    expect(model.footnote).toBe(
      "Windows alerts need the installed desktop app — they cannot work in a browser.",
    );
  });

  it("on the mac look with permission refused reads BLOCKED IN MACOS and names the settings path", () => {
    const model = build(() => {}, { platform: "mac", permission: false });
    expect(model).toMatchObject({
      state: "BLOCKED IN MACOS",
      stateInk: "var(--off)",
      masterLabel: "Show pop-ups in macOS",
      masterSub: "Appears at the top right of the screen, even while the app is in the menu bar",
      previewNote:
        "macOS is blocking alerts for Zuvo Vizedov Arozov. Turn them back on in System Settings › Notifications.",
      previewNoteInk: "var(--off)",
      subOpacity: 0.5,
      footnote:
        "macOS has the last word: Focus modes and the app's entry in System Settings › Notifications sit above these switches.",
    });
    expect((row(model, "maintenance").cells[1] as SwitchCell).opacity).toBe(0.5);
  });

  it("speaks Linux words on a Linux computer", () => {
    const agent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15";
    expect(notificationPlatform(false, agent)).toBe("linux");
    expect(notificationPlatform(true, agent)).toBe("mac");
    expect(notificationPlatform(false, "Mozilla/5.0 (Windows NT 10.0; Win64; x64)")).toBe(
      "windows",
    );
    const linux = build((p) => (p.kinds.roll = true), { platform: "linux", permission: false });
    expect(linux.state).toBe("BLOCKED IN LINUX");
    expect(linux.previewNote).toBe(
      "Linux is blocking alerts for Zuvo Vizedov Arozov. Turn them back on in your desktop's notification settings.",
    );
    const on = build((p) => (p.kinds.roll = true), { platform: "linux" });
    expect(on).toMatchObject({
      state: "ON",
      stateInk: "var(--run)",
      masterLabel: "Show pop-ups in Linux",
      masterSub: "Pops up on the desktop, even while the app is closed to the tray",
      previewNote: "This is what would appear on your desktop right now.",
      footnote:
        "Your desktop has the last word: Do Not Disturb and the app's entry in your desktop's notification settings sit above these switches.",
    });
  });

  it.each([
    [{ supported: false }, "NOT AVAILABLE", "This build cannot show Windows alerts."],
    [{ supported: null }, "ON", "Checking whether Windows will show alerts…"],
  ])("reads %j as %s", (fields, state, note) => {
    expect(build(() => {}, fields)).toMatchObject({ state, previewNote: note });
  });

  it("words and acts the cells of account sources, local switches and pop-ups", () => {
    const input = inputs(() => {}, { inbox: { maintenance: false } });
    const model = buildNotificationSettingsModel(input);
    const [mInbox, mPopup] = row(model, "maintenance").cells as SwitchCell[];
    expect(mInbox).toMatchObject({
      on: false,
      label: "Maintenance, Inbox",
      tip: "Not kept in the Alerts list here, on the website and on the phone app. Saved to your account, so it changes there too. Click to switch on.",
      track: "rgba(130,145,165,.22)",
      knob: "0px",
    });
    mInbox.toggle();
    expect(input.onToggleInbox).toHaveBeenCalledWith("maintenance", true);
    expect(mPopup).toMatchObject({
      on: true,
      label: "Maintenance, Pop-up",
      tip: "Pops up on this computer. Click to switch off.",
      track: "rgba(0,212,255,.3)",
      knob: "16px",
      ink: "var(--cy)",
    });
    expect((row(model, "system").cells[0] as SwitchCell).tip).toBe(
      "Kept in the Alerts list on the website and the phone app. Saved to your account, so it changes there too. Click to switch off.",
    );
    expect(row(model, "system").cells[1]).toMatchObject({
      type: "text",
      text: "Not available",
      locked: true,
    });
    expect(row(model, "shifts").note).toBe("Only the phone app is told about shifts.");
    expect((row(model, "rolls").cells[0] as SwitchCell).tip).toBe(
      "Kept in this computer's Alerts list. Click to switch off.",
    );
    expect(row(model, "machines").cells.map((c) => c.type === "text" && c.text)).toEqual([
      "0 of 6 on",
      "0 of 6 on",
    ]);
  });

  it("wires every switch to its handler", () => {
    const input = inputs();
    const model = buildNotificationSettingsModel(input);
    model.toggleDesktop();
    model.toggleOnlyHidden();
    model.toggleQuiet();
    model.toggleQuietCritical();
    model.sendTest();
    (row(model, "rolls").cells[0] as SwitchCell).toggle();
    (sub(model, "fault").cells[1] as SwitchCell).toggle();
    expect(input.onUpdateNotify).toHaveBeenNthCalledWith(1, { desktopOn: false });
    expect(input.onUpdateNotify).toHaveBeenNthCalledWith(2, { onlyWhenHidden: false });
    expect(input.onUpdateQuiet).toHaveBeenNthCalledWith(1, { on: true });
    expect(input.onUpdateQuiet).toHaveBeenNthCalledWith(2, { allowCritical: false });
    expect(input.onSendTest).toHaveBeenCalled();
    expect(input.onSetInboxKind).toHaveBeenCalledWith("roll", false);
    expect(input.onSetKind).toHaveBeenCalledWith("fault", true);
  });
});

describe("machine sub-rows and limits", () => {
  it("adds a 25-minute stop limit set on another computer between 20m and 30m, marked", () => {
    const input = inputs((p) => {
      p.inbox["stopped-too-long"] = true;
      p.floor.unexplainedStopMs = 25 * 60_000;
    });
    const limits = sub(buildNotificationSettingsModel(input), "stopped-too-long").limits!;
    expect(limits.lead).toBe("TELL ME AFTER");
    expect(limits.label).toBe("Stopped too long: when to tell me");
    expect(limits.choices.map((c) => `${c.label}${c.marked ? "*" : ""}`)).toEqual([
      "15m",
      "20m",
      "25m*",
      "30m",
      "45m",
      "60m",
    ]);
    limits.choices[4].choose();
    expect(input.onSetFloorLimit).toHaveBeenCalledWith({ unexplainedStopMs: 45 * 60_000 });
  });

  it("shows limits only while a switch is on, and warns of every fault popping up", () => {
    const model = build((p) => {
      p.kinds["speed-change"] = true;
      p.kinds.fault = true;
    });
    expect(sub(model, "stopped-too-long").limits).toBeNull();
    const speed = sub(model, "speed-change");
    expect(speed.limits?.lead).toBe("TELL ME WHEN IT CHANGES BY");
    expect(speed.limits?.choices.map((c) => c.label)).toEqual(["5%", "10%", "15%", "20%"]);
    expect(speed.iconInk).toBe("var(--cy)");
    expect(sub(model, "fault")).toMatchObject({
      detail:
        "A pop-up every time any fault occurs — top, middle and bottom IRO are yarn breaks and happen all day, so expect a great many.",
      detailInk: "var(--stop)",
      tip: "Every fault — counts as a stopped machine, so it can come through quiet hours",
    });
    expect(sub(model, "online")).toMatchObject({
      iconInk: "var(--ink3)",
      tip: "A machine starts reporting again",
    });
    expect(row(model, "machines").cells.map((c) => c.type === "text" && c.text)).toEqual([
      "0 of 6 on",
      "2 of 6 on",
    ]);
  });
});

describe("the preview carousel", () => {
  it("stays on the roll sample when only roll pops up", () => {
    for (const step of [0, 1, 7]) {
      const model = build(
        (p) => {
          p.kinds.maintenance = false;
          p.kinds.discovery = false;
          p.kinds.roll = true;
        },
        { carouselStep: step },
      );
      expect(model).toMatchObject({
        previewCount: "1 of 1",
        previewTitle: "KM-01",
        previewBody: "Roll completed — total 148",
        previewIcon: "inventory_2",
        previewInk: "var(--cy)",
        previewChip: "rgba(0,212,255,.14)",
      });
    }
  });

  it("steps through the kinds that pop up, alternating the animation", () => {
    const titles = [0, 1, 2].map((carouselStep) => build(() => {}, { carouselStep }));
    expect(
      titles.map((m) => [m.previewCount, m.previewTitle, m.previewAnim.split(" ")[0]]),
    ).toEqual([
      ["1 of 2", "Needle inspection due", "zuvoAlertIn"],
      ["2 of 2", "Machine waiting to be set up", "zuvoAlertInB"],
      ["1 of 2", "Needle inspection due", "zuvoAlertIn"],
    ]);
  });

  it.each([
    [
      "nothing on",
      (p: NotifyPrefs) => (p.kinds.maintenance = p.kinds.discovery = false),
      {},
      "Switch at least one kind on to be told about anything.",
      "var(--stop)",
    ],
    [
      "master off",
      (p: NotifyPrefs) => (p.desktopOn = false),
      {},
      "Windows alerts are off. The app still shows these inside its own window.",
      "var(--stop)",
    ],
    [
      "window in sight",
      () => {},
      { windowHidden: false },
      "You are looking at the app, so this would stay inside the window. Switch off “only when the app is out of sight” to get it anyway.",
      "var(--stop)",
    ],
    [
      "quiet, critical allowed",
      (p: NotifyPrefs) => (p.quiet.on = true),
      { localHHMM: "23:00" },
      "Quiet hours are on right now — only a stopped machine would come through.",
      "var(--stop)",
    ],
    [
      "quiet, nothing allowed",
      (p: NotifyPrefs) => Object.assign(p.quiet, { on: true, allowCritical: false }),
      { localHHMM: "23:00" },
      "Quiet hours are on right now — nothing would come through.",
      "var(--stop)",
    ],
    ["shown", () => {}, {}, "This is what would appear beside the clock right now.", "var(--ink3)"],
  ])("notes %s", (_name, change, fields, note, ink) => {
    expect(build(change, fields)).toMatchObject({ previewNote: note, previewNoteInk: ink });
  });

  it("says nothing would reach the user with every kind off", () => {
    const model = build((p) => (p.kinds.maintenance = p.kinds.discovery = false));
    expect(model).toMatchObject({
      previewCount: "nothing switched on",
      previewIcon: "notifications_off",
      previewInk: "var(--ink3)",
      previewTitle: "Nothing would reach you",
      previewBody: "Every kind of alert below is switched off.",
    });
  });
});

describe("quiet hours", () => {
  it.each([
    [{ on: false }, "10:00", "Silence alerts overnight, or across a shift you are not on"],
    [
      { on: true, from: "22:00", to: "22:00" },
      "23:00",
      "10:00 PM to 10:00 PM · a window of no length, so nothing is being silenced",
    ],
    [{ on: true, from: "22:00", to: "06:00" }, "23:00", "10:00 PM to 6:00 AM · on right now"],
    [{ on: true, from: "22:00", to: "06:00" }, "12:00", "10:00 PM to 6:00 AM"],
    [
      { on: true, from: "late", to: "06:00" },
      "23:00",
      "late to 6:00 AM · not a time this can read, so nothing is being silenced. Pick the two times again.",
    ],
  ])("summarises %j at %s", (quiet, localHHMM, summary) => {
    const model = build((p) => Object.assign(p.quiet, quiet), { localHHMM });
    expect(model.quietSummary).toBe(summary);
  });

  it("opens the time prompts and takes only a clock time", () => {
    const input = inputs((p) => Object.assign(p.quiet, { on: true, from: "", to: "07:30" }));
    const model = buildNotificationSettingsModel(input);
    expect([model.quietFromText, model.quietToText]).toEqual(["Set", "7:30 AM"]);
    model.pickQuietFrom();
    model.pickQuietTo();
    const [[from], [to]] = vi.mocked(input.openTimePrompt).mock.calls;
    expect(from).toMatchObject({
      title: "Quiet from",
      message: "Alerts go quiet from this time, on this computer's clock.",
      value: "22:00",
      confirmLabel: "Use this time",
    });
    expect(to).toMatchObject({ title: "Quiet until", value: "07:30" });
    for (const answer of ["24:00", "7:5", "", "21:60"]) from.onPick(answer);
    expect(input.onUpdateQuiet).not.toHaveBeenCalled();
    from.onPick("21:15");
    expect(input.onUpdateQuiet).toHaveBeenCalledWith({ from: "21:15" });
  });
});

describe("alertsEmptyText", () => {
  const listed = (off: readonly InboxKind[], roll = true) =>
    Object.fromEntries(
      INBOX_KINDS.map((k) => [k, k === "roll" ? roll : !off.includes(k)]),
    ) as Record<InboxKind, boolean>;

  it.each([
    [
      [],
      true,
      "Nothing to report. Faults, machines dropping off the network and finished rolls appear here as they happen.",
    ],
    [
      [],
      false,
      "Nothing to report. Faults and machines dropping off the network appear here as they happen.",
    ],
    [
      MACHINE_ALERT_KINDS,
      true,
      "Nothing to report. Machine alerts are switched off in Settings › Notifications. Finished rolls appear here as they happen.",
    ],
    [
      MACHINE_ALERT_KINDS,
      false,
      "Nothing to report. Machine alerts are switched off in Settings › Notifications.",
    ],
    [
      ["fault", "online"],
      false,
      "Nothing to report. Some machine alerts are switched off in Settings › Notifications.",
    ],
  ])("with %j off (rolls listed: %s)", (off, roll, text) => {
    expect(alertsEmptyText(listed(off as InboxKind[], roll))).toBe(text);
  });
});
