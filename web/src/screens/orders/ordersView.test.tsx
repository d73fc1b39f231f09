import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { anOrder, idleOrderActions, idleOrders, someFigures, viewInputs } from "./ordersFixture";
import { OrdersScreen } from "./OrdersPage";
import type { OrderDetailView } from "./orderDetailView";
import { buildOrdersView } from "./ordersView";
import { emptyOrderWizard } from "./orderWizard";
import { sessionFor } from "./wizardSubmit";

afterEach(cleanup);

const NOW = Date.UTC(2026, 5, 1, 12, 0);

describe("the list", () => {
  it("shows figures that failed as unavailable, on the card and in the hero", () => {
    const view = buildOrdersView(
      viewInputs({
        orders: idleOrders({
          orders: [anOrder("a"), anOrder("b"), anOrder("p", { status: "paused" })],
          progress: { b: someFigures({ last_rev_ms: NOW }) },
          progressFailed: { a: true },
          progressError: "Could not refresh the figures",
        }),
      }),
    );
    expect(view.cards.map((c) => c.state)).toEqual(["Figures unavailable", "Counting"]);
    expect(view.cards[0].machines).toBe("1 machine");
    expect(view.cards[1].machines).toBe("1 of 1 counting");
    expect(view.countLine).toBe("Counting unavailable · 1 paused");
    expect(view.figuresNote).toBe(
      "Could not refresh the figures — the figures below are the last ones read.",
    );
  });

  it("counts what is counting once every figure is read, and says while it reads", () => {
    const orders = [anOrder("a"), anOrder("b")];
    const counted = buildOrdersView(
      viewInputs({
        orders: idleOrders({ orders, progress: { a: someFigures(), b: someFigures() } }),
      }),
    );
    expect([counted.openCount, counted.openWord, counted.countLine]).toEqual([
      "2",
      "OPEN ORDERS",
      "2 counting · 0 paused",
    ]);
    const reading = buildOrdersView(
      viewInputs({ orders: idleOrders({ orders, progressLoading: { a: true } }) }),
    );
    expect(reading.countLine).toBe("Reading figures · 0 paused");
    expect(reading.cards[0]).toMatchObject({ state: "Reading figures…", loading: true });
    const first = buildOrdersView(viewInputs({ orders: idleOrders({ loading: true }) }));
    expect([first.openCount, first.countLine, first.showLoading]).toEqual([
      "—",
      "Reading orders",
      true,
    ]);
  });

  it("shows percent, bar and the final figures of a finished order", () => {
    const view = buildOrdersView(
      viewInputs({
        filter: "completed",
        orders: idleOrders({
          history: [anOrder("c", { status: "completed", final_weighed_g: 502_400 })],
          historyLoaded: true,
        }),
      }),
    );
    expect(view.cards[0]).toMatchObject({
      state: "Completed",
      made: "502.4 kg of 500.0 kg",
      pct: "101%",
      w: "100.0%",
      fill: "linear-gradient(90deg,var(--run),var(--cy))",
      loading: false,
    });
    const low = buildOrdersView(
      viewInputs({
        orders: idleOrders({ orders: [anOrder("a")], progress: { a: someFigures({ pct: 4.25 }) } }),
      }),
    );
    expect([low.cards[0].pct, low.cards[0].w]).toEqual(["4.3%", "4.3%"]);
  });

  it("words empty tabs, the history note and the cap", () => {
    const none = buildOrdersView(viewInputs());
    expect([none.showEmpty, none.emptyTitle]).toEqual([true, "No orders yet"]);
    const elsewhere = buildOrdersView(
      viewInputs({
        filter: "paused",
        orders: idleOrders({ orders: [anOrder("a")], openCapped: true }),
      }),
    );
    expect([elsewhere.emptyTitle, elsewhere.hasOpenCapNote]).toEqual([
      "Nothing in this list",
      true,
    ]);
    const capped = buildOrdersView(
      viewInputs({
        filter: "cancelled",
        orders: idleOrders({ historyLoaded: true, historyCapped: true }),
      }),
    );
    expect([
      capped.showHistory,
      capped.historyEmpty,
      capped.hasHistoryNote,
      capped.hasOpenCapNote,
    ]).toEqual([true, "", true, false]);
  });
});

const detailOf = (view: ReturnType<typeof buildOrdersView>) => view.detail as OrderDetailView;

describe("the opened order", () => {
  it("gives a paused order its reason and an active one 'Not yet'", () => {
    const paused = detailOf(
      buildOrdersView(
        viewInputs({
          orders: idleOrders({
            orders: [anOrder("a", { status: "paused" })],
            openId: "a",
            detailProgress: someFigures(),
          }),
        }),
      ),
    );
    expect([paused.etaPaceWhy, paused.etaPlannedWhy]).toEqual([
      "Paused — nothing is counting",
      "Paused — nothing is counting",
    ]);
    expect(paused.actionsRow.map((a) => a.label)).toEqual([
      "Start again",
      "Mark finished",
      "Cancel order",
    ]);
    const active = detailOf(
      buildOrdersView(
        viewInputs({
          orders: idleOrders({
            orders: [anOrder("a")],
            openId: "a",
            detailProgress: someFigures(),
          }),
        }),
      ),
    );
    expect(active.etaPaceWhy).toBe("Not yet — needs an hour of counting first");
    expect(active.etaPlannedWhy).toBe("Not yet — no planned speed set");
    expect(active.actionsRow.map((a) => a.label)).toEqual([
      "Pause",
      "Mark finished",
      "Cancel order",
    ]);
    expect(active.sample).toBe("24.5 kg in 1,200 revolutions");
    expect(active.machines[0]).toMatchObject({
      phase: "counting",
      share: "100% of this order",
      canRemove: true,
    });
  });

  it("shows no reason while figures are missing, and marks its machines", () => {
    const d = detailOf(
      buildOrdersView(
        viewInputs({
          orders: idleOrders({
            orders: [anOrder("a")],
            openId: "a",
            detailError: "Could not read this order's figures",
          }),
        }),
      ),
    );
    expect([d.state, d.etaPaceWhy, d.rollsLine, d.machines[0].phase]).toEqual([
      "Figures unavailable",
      "",
      "",
      "Figures unavailable",
    ]);
  });

  it("notes an order closed somewhere else", () => {
    const view = buildOrdersView(viewInputs({ orders: idleOrders({ openId: "gone" }) }));
    expect(view.detail).toMatchObject({
      show: false,
      goneTitle: "This order was closed somewhere else",
    });
  });

  it("offers no alerts editor on a completed order", () => {
    const draft = {
      orderId: "c",
      presets: {},
      rule: {
        on: false,
        field: "percent",
        test: "reaches",
        value: 75,
        delivery: "notify",
        repeat: "once",
      } as const,
      error: null,
      saving: false,
    };
    const d = detailOf(
      buildOrdersView(
        viewInputs({
          alertsDraft: draft,
          orders: idleOrders({ history: [anOrder("c", { status: "completed" })], openId: "c" }),
        }),
      ),
    );
    expect([d.canAlerts, d.alertsOpen, d.alerts, d.canClose]).toEqual([false, false, null, false]);
  });

  it("labels the running action and dims every button", () => {
    const detail = (busyAction: string) =>
      detailOf(
        buildOrdersView(
          viewInputs({ busyAction, orders: idleOrders({ orders: [anOrder("a")], openId: "a" }) }),
        ),
      );
    const pausing = detail("pause");
    expect(pausing.actionsRow[0]).toMatchObject({ label: "Pausing…", spin: true });
    expect(pausing.actionOpacity).toBe(0.55);
    const opening = detail("sheet");
    expect([opening.sheetLabel, opening.sheetIcon, opening.sheetSpin]).toEqual([
      "Opening…",
      "progress_activity",
      true,
    ]);
    expect(opening.actionsRow[0]).toMatchObject({ label: "Pause", spin: false });
    expect(opening.actionOpacity).toBe(0.55);
  });

  it.each([
    ["active", [], "24.5 revolutions a minute, measured", true],
    ["paused", [], "", false],
    ["completed", "history", "", false],
    ["cancelled", "history", "", false],
  ] as const)("the pace line of an order that is %s", (status, list, pace, hasPace) => {
    const order = anOrder("a", { status });
    const d = detailOf(
      buildOrdersView(
        viewInputs({
          orders: idleOrders({
            ...(list === "history" ? { history: [order] } : { orders: [order] }),
            openId: "a",
            detailProgress: someFigures({
              pace: { basis: "observed", rev_per_min: 24.5 },
              last_rev_ms: NOW - 60_000,
            }),
          }),
        }),
      ),
    );
    expect([d.pace, d.hasPace, d.lastCount === ""]).toEqual([pace, hasPace, !hasPace]);
  });
});

describe("the page", () => {
  it("shows only the pick-an-order card with nothing opened", () => {
    const { container } = render(<OrdersScreen orders={buildOrdersView(viewInputs())} />);
    expect(container.querySelector(".zuvo-split")?.getAttribute("data-detail")).toBe("none");
    expect(screen.getByText("Pick an order")).toBeTruthy();
    expect(container.querySelector("[data-tour=orders-hero]")).toBeTruthy();
  });

  it("draws the wizard below the opened order, with the panel toggles", () => {
    const view = buildOrdersView(
      viewInputs({
        session: sessionFor(emptyOrderWizard()),
        orders: idleOrders({ orders: [anOrder("a")], openId: "a", rollsOpen: true }),
      }),
    );
    const { container } = render(<OrdersScreen orders={view} />);
    expect(container.querySelector(".zuvo-split")?.getAttribute("data-detail")).toBe("open");
    const column = container.querySelector(".zuvo-split-detail");
    const sections = [...(column?.children ?? [])].map((el) => el.className);
    expect(sections).toEqual(["zuvo-order-detail", "zuvo-order-wizard"]);
    const toggles = [...container.querySelectorAll(".zuvo-order-disclosure-toggle")];
    expect(toggles.map((t) => t.getAttribute("aria-expanded"))).toEqual(["true", "false"]);
    expect(screen.getByText("STILL NEEDED")).toBeTruthy();
    expect(screen.getByRole("button", { name: /Make this order/ }).hasAttribute("disabled")).toBe(
      true,
    );
  });

  it("goes back to the list from an opened order or from the wizard", () => {
    const calls: string[] = [];
    const actions = {
      ...idleOrderActions(),
      onOpen: (id: string | null) => calls.push(`open ${id}`),
      closeWizard: () => calls.push("close wizard"),
    };
    const opened = idleOrders({ orders: [anOrder("a")], openId: "a" });
    render(<OrdersScreen orders={buildOrdersView(viewInputs({ orders: opened, actions }))} />);
    screen.getByRole("button", { name: /Back to the orders/ }).click();
    const wizard = buildOrdersView(
      viewInputs({ orders: opened, actions, session: sessionFor(emptyOrderWizard()) }),
    );
    wizard.back();
    expect(calls).toEqual(["open null", "close wizard"]);
    cleanup();
    render(<OrdersScreen orders={buildOrdersView(viewInputs())} />);
    expect(screen.queryByRole("button", { name: /Back to the orders/ })).toBeNull();
  });

  it("gives each of the wizard's rows an example of its own", () => {
    const wizard = emptyOrderWizard();
    const session = sessionFor({
      ...wizard,
      fields: [...wizard.fields, { label: "Dyeing house", value: "" }],
    });
    render(<OrdersScreen orders={buildOrdersView(viewInputs({ session }))} />);
    const rows = screen.getAllByRole("textbox", { name: "Row value" });
    expect(rows.map((row) => row.getAttribute("placeholder"))).toEqual([
      "Arora Textiles",
      "PO-2417",
      "Single jersey 30s",
      "Navy",
      "Arora Textiles",
    ]);
  });

  it("shows the history block and no open cards on a history tab", () => {
    const view = buildOrdersView(
      viewInputs({
        filter: "completed",
        orders: idleOrders({ orders: [anOrder("a")], historyLoaded: true }),
      }),
    );
    const { container } = render(<OrdersScreen orders={view} />);
    expect(container.querySelectorAll(".zuvo-order-card")).toHaveLength(0);
    expect(screen.getByText("Nothing in this list")).toBeTruthy();
  });
});
