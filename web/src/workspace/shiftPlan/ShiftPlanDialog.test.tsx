import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { callFactoryEndpoint } from "../../account/factoryAdmin";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import { OWNER_PROFILE } from "../../testing/accountFixtures";
import { ShiftPlanDialog, SHIFT_PLAN_TEXTS } from "./ShiftPlanDialog";
import { ShiftPlanLayer } from "./ShiftPlanLayer";

vi.mock("../../account/factoryAdmin", () => ({
  callFactoryEndpoint: vi.fn(async () => ({ ok: true })),
}));

afterEach(() => {
  cleanup();
  vi.mocked(callFactoryEndpoint).mockClear();
});

const shift = (name: string, start: string, end: string) => ({
  name,
  label: `${name} Shift`,
  start,
  end,
  color: "",
});

const config = (over: Partial<FactoryShiftConfig> = {}): FactoryShiftConfig => ({
  shifts: [shift("A", "08:00", "20:00"), shift("B", "20:00", "08:00")],
  timezone: "Asia/Kolkata",
  timezoneRequired: false,
  noShiftPeriods: [],
  ...over,
});

function open(props: Partial<Parameters<typeof ShiftPlanDialog>[0]> = {}) {
  const onClose = vi.fn();
  const onSaved = vi.fn();
  const view = render(
    <ShiftPlanDialog
      factoryId="f1"
      config={config()}
      canEdit
      onClose={onClose}
      onSaved={onSaved}
      {...props}
    />,
  );
  return { onClose, onSaved, view };
}

const saveButton = () => screen.getByRole("button", { name: "Save shift plan" });
const timeButton = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name}:`) });
const alertText = () => screen.getByRole("alert").textContent;

/** Moves a time field's hour on by one through its drum. */
function nudgeHour(field: string) {
  fireEvent.click(timeButton(field));
  const hour = screen.getByRole("listbox", { name: "Hour" });
  fireEvent.keyDown(hour, { key: "ArrowDown" });
  fireEvent.keyDown(hour, { key: "Enter" });
}

describe("shift plan dialog", () => {
  it("is one modal labelled Shift plan whose save sends one request with the plan", async () => {
    const { onSaved } = open({
      config: config({ noShiftPeriods: [{ start_time: "12:00", end_time: "12:00" }] }),
    });
    expect(screen.getByRole("dialog", { name: "Shift plan" })).toBeTruthy();
    // A whole-day block overlaps both shifts: the block is removed before saving.
    fireEvent.click(screen.getByRole("button", { name: "Remove this No-Shift block" }));
    expect(screen.getByText(SHIFT_PLAN_TEXTS.covered)).toBeTruthy();
    fireEvent.click(saveButton());
    await waitFor(() => expect(onSaved).toHaveBeenCalledWith(SHIFT_PLAN_TEXTS.saved));
    expect(vi.mocked(callFactoryEndpoint).mock.calls).toEqual([
      [
        "shiftConfig",
        {
          action: "save",
          shifts: [
            { label: "A Shift", start_time: "08:00", end_time: "20:00" },
            { label: "B Shift", start_time: "20:00", end_time: "08:00" },
          ],
          shift_count: 2,
          no_shift_periods: [],
          timezone: "Asia/Kolkata",
          factory_id: "f1",
        },
      ],
    ]);
  });

  it.each([
    {
      name: "no count chosen",
      config: config({ shifts: [] }),
      text: "Choose how many shifts the factory runs first.",
    },
    {
      name: "a gap",
      config: config({ shifts: [shift("A", "08:00", "20:00"), shift("B", "20:30", "08:00")] }),
      text: "Your shifts do not cover the full 24 hours — 8:00 PM to 8:30 PM belongs to no shift. Stretch a shift, or add a No-Shift block for hours the factory does not run.",
    },
    {
      name: "no zone chosen",
      config: config({ timezoneRequired: true }),
      text: "Please choose your factory timezone before continuing.",
    },
  ])("refuses to save with $name and sends nothing", ({ config: given, text }) => {
    open({ config: given });
    fireEvent.click(saveButton());
    expect(alertText()).toBe(text);
    expect(callFactoryEndpoint).not.toHaveBeenCalled();
  });

  it("says the zone was never set, with the default zone's name spaced", () => {
    open({ config: config({ timezoneRequired: true }) });
    expect(
      screen.getByText(
        "This factory has never had a timezone set. Until one is chosen, every clock, shift boundary and report is being cut on Asia/Kolkata time. Choose the one where the machines are.",
      ),
    ).toBeTruthy();
    expect(screen.getByRole("combobox")).toHaveProperty("value", "");
  });

  it("offers a stored zone outside the list first and asks to confirm a change", async () => {
    const save = vi.fn(async () => {});
    open({ config: config({ timezone: "Europe/Berlin" }), save });
    const select = screen.getByRole<HTMLSelectElement>("combobox");
    const options = [...select.options].filter((o) => !o.disabled).map((o) => o.value);
    expect(options[0]).toBe("Europe/Berlin");
    expect(options[1]).toBe("Asia/Kolkata");
    expect(screen.queryByRole("checkbox")).toBeNull();
    fireEvent.change(select, { target: { value: "Asia/Kolkata" } });
    fireEvent.click(saveButton());
    expect(alertText()).toBe("Tick the box to confirm the timezone change before saving.");
    expect(save).not.toHaveBeenCalled();
    const box = screen.getByRole("checkbox", {
      name: "Change the factory timezone from Europe/Berlin to Asia/Kolkata. Shift boundaries and reports will use the new zone from now on. Past events keep their real moments; only how they are labelled changes.",
    });
    fireEvent.click(box);
    // Choosing yet another zone takes the tick away again.
    fireEvent.change(select, { target: { value: "Asia/Dhaka" } });
    expect(screen.getByRole<HTMLInputElement>("checkbox").checked).toBe(false);
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(saveButton());
    await waitFor(() => expect(save).toHaveBeenCalledTimes(1));
    expect(save.mock.calls[0]).toMatchObject([{ timezone: "Asia/Dhaka" }]);
  });

  it("shows every value read-only to a user who may not edit, with only Close", () => {
    const { onClose } = open({
      canEdit: false,
      config: config({ noShiftPeriods: [{ start_time: "12:00", end_time: "12:30" }] }),
    });
    expect(screen.getByText(SHIFT_PLAN_TEXTS.readOnly)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Save shift plan" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    expect(screen.queryByText(SHIFT_PLAN_TEXTS.addBlock)).toBeNull();
    expect(timeButton("B Shift starts").getAttribute("aria-label")).toBe("B Shift starts: 8:00 PM");
    const enabled = screen
      .getAllByRole("button")
      .filter((b) => !(b as HTMLButtonElement).disabled)
      .map((b) => b.getAttribute("aria-label") ?? b.textContent);
    expect(enabled).toEqual(["Close", "Close"]);
    for (const control of [
      screen.getByRole("combobox"),
      ...screen.getAllByRole("radio"),
      screen.getByRole("button", { name: "Remove this No-Shift block" }),
    ])
      expect((control as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(screen.getAllByRole("button", { name: "Close" })[1]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("asks before closing with unsaved changes", () => {
    const { onClose } = open();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    onClose.mockClear();
    fireEvent.click(screen.getByRole("radio", { name: "3 shifts a day" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.getByRole("alertdialog").textContent).toContain(SHIFT_PLAN_TEXTS.unsaved);
    fireEvent.click(screen.getByRole("button", { name: "Keep editing" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Close without saving" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("keeps the B and C times typed when going from three shifts to one and back", () => {
    open({
      config: config({
        shifts: [
          shift("A", "06:00", "14:00"),
          shift("B", "14:00", "22:00"),
          shift("C", "22:00", "06:00"),
        ],
      }),
    });
    nudgeHour("B Shift ends");
    expect(timeButton("B Shift ends").getAttribute("aria-label")).toBe("B Shift ends: 11:00 PM");
    expect(alertText()).toBe(
      "Shift times are overlapping each other. Fix the times before continuing.",
    );
    expect(screen.getByText("C Shift overlaps another window at 10:00 PM.")).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: "1 shift a day" }));
    expect(screen.queryByRole("button", { name: /^B Shift starts/ })).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "3 shifts a day" }));
    expect(timeButton("B Shift ends").getAttribute("aria-label")).toBe("B Shift ends: 11:00 PM");
    expect(timeButton("C Shift starts").getAttribute("aria-label")).toBe(
      "C Shift starts: 10:00 PM",
    );
  });

  it("fills from the n-shift template, adds blocks up to three, and draws the day", () => {
    open({ config: config({ shifts: [shift("A", "08:00", "20:00")] }) });
    fireEvent.click(screen.getByRole("radio", { name: "2 shifts a day" }));
    expect(timeButton("B Shift starts").getAttribute("aria-label")).toBe("B Shift starts: 8:00 PM");
    for (let i = 0; i < 3; i += 1) fireEvent.click(screen.getByText(SHIFT_PLAN_TEXTS.addBlock));
    expect(screen.queryByText(SHIFT_PLAN_TEXTS.addBlock)).toBeNull();
    expect(timeButton("No-shift block 3 starts").getAttribute("aria-label")).toBe(
      "No-shift block 3 starts: 10:00 PM",
    );
    expect(
      screen.getAllByText("This No-Shift block overlaps another window at 10:00 PM."),
    ).toHaveLength(3);
    // A, B across midnight (two bars) and three blocks across midnight.
    expect(screen.getByTestId("shift-day-bars").children).toHaveLength(1 + 2 + 3 * 2);
    expect(screen.getByText("THE 24-HOUR DAY")).toBeTruthy();
  });

  it("shows the cloud's refusal, keeps the draft and ignores closing while saving", async () => {
    let refuse: (error: Error) => void = () => {};
    const save = vi.fn(
      () =>
        new Promise<void>((_, reject) => {
          refuse = reject;
        }),
    );
    const { onClose, onSaved } = open({ save });
    fireEvent.click(screen.getByRole("radio", { name: "3 shifts a day" }));
    fireEvent.click(screen.getByRole("radio", { name: "2 shifts a day" }));
    fireEvent.click(saveButton());
    expect(screen.getByRole("button", { name: "Saving…" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getAllByRole("button", { name: "Close" })[0]);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    refuse(new Error("Only the factory owner can change the shift plan."));
    await waitFor(() =>
      expect(alertText()).toBe("Only the factory owner can change the shift plan."),
    );
    expect(onSaved).not.toHaveBeenCalled();
    expect(screen.getByRole("radio", { name: "2 shifts a day" })).toHaveProperty("checked", true);
  });

  it("says a refusal without a message in its own words", async () => {
    open({ save: () => Promise.reject(new Error("")) });
    fireEvent.click(saveButton());
    await waitFor(() => expect(alertText()).toBe(SHIFT_PLAN_TEXTS.saveFailed));
  });

  it("waits for the plan, says when it cannot be read, and never overwrites an edit", () => {
    const { view } = open({ config: null });
    expect(screen.getByRole("status", { name: "Loading the shift plan" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Save shift plan" })).toBeNull();
    const props = { factoryId: "f1", canEdit: true, onClose: vi.fn(), onSaved: vi.fn() };
    view.rerender(<ShiftPlanDialog {...props} config={null} unavailable />);
    expect(alertText()).toBe(SHIFT_PLAN_TEXTS.unavailable);
    view.rerender(<ShiftPlanDialog {...props} config={config()} />);
    fireEvent.click(screen.getByRole("radio", { name: "1 shift a day" }));
    view.rerender(
      <ShiftPlanDialog {...props} config={config({ shifts: [shift("A", "07:00", "07:00")] })} />,
    );
    expect(screen.getByRole("radio", { name: "1 shift a day" })).toHaveProperty("checked", true);
    expect(timeButton("A Shift starts").getAttribute("aria-label")).toBe("A Shift starts: 8:00 AM");
  });
});

describe("an unsaved shift plan while the lock or the TV wall hides it", () => {
  /** The shell's layer, drawn only while shown. */
  function layer(user = OWNER_PROFILE) {
    const onClose = vi.fn();
    const onSaved = vi.fn();
    const view = render(
      <ShiftPlanLayer
        factoryId="f1"
        user={user}
        plan="ready"
        config={config()}
        root={null}
        onClose={onClose}
        onSaved={onSaved}
      />,
    );
    return { onClose, onSaved, view };
  }
  const zone = () => screen.getByRole<HTMLSelectElement>("combobox");
  const threeShifts = () => screen.getByRole<HTMLInputElement>("radio", { name: "3 shifts a day" });

  function editPlan() {
    fireEvent.change(zone(), { target: { value: "Asia/Dhaka" } });
    fireEvent.click(screen.getByRole("checkbox"));
  }

  it("comes back as it was left, still unsaved", () => {
    const hidden = layer();
    editPlan();
    fireEvent.click(threeShifts());
    hidden.view.unmount();
    const { onClose } = layer();
    expect(threeShifts().checked).toBe(true);
    expect(zone().value).toBe("Asia/Dhaka");
    expect(screen.getByRole<HTMLInputElement>("checkbox").checked).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.getByRole("alertdialog").textContent).toContain(SHIFT_PLAN_TEXTS.unsaved);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Close without saving" }));
  });

  it.each([
    {
      name: "closed without saving",
      leave: async () => {
        fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
        fireEvent.click(screen.getByRole("button", { name: "Close without saving" }));
      },
    },
    {
      name: "saved",
      leave: async (onSaved: ReturnType<typeof vi.fn>) => {
        fireEvent.click(saveButton());
        await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
      },
    },
  ])("is gone once $name", async ({ leave }) => {
    const first = layer();
    editPlan();
    await leave(first.onSaved);
    first.view.unmount();
    layer();
    expect(zone().value).toBe("Asia/Kolkata");
    expect(screen.queryByRole("checkbox")).toBeNull();
  });

  it("is not offered to another user of the factory", () => {
    const hidden = layer();
    editPlan();
    hidden.view.unmount();
    const other = layer({ ...OWNER_PROFILE, uid: "owner-2" });
    expect(zone().value).toBe("Asia/Kolkata");
    other.view.unmount();
    layer();
    expect(zone().value).toBe("Asia/Dhaka");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Close without saving" }));
  });
});
