import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import { emptyRunClock } from "../../production/runClock";
import { buildShiftDigest } from "../../production/shiftDigest";
import { ShiftDigestBand } from "./ShiftDigestBand";

afterEach(cleanup);

describe("the shift digest band", () => {
  it("draws the three captioned cards and the sentences, which open their machine", () => {
    const onOpen = vi.fn();
    const digest = buildShiftDigest({
      tallies: [
        { key: "k1", machine: liveMachine({ machineName: "Alpha" }), status: "fault", tally: null },
      ],
      clocksByKey: new Map([
        [
          "k1",
          {
            ...emptyRunClock(),
            hasSamples: true,
            anchorMs: NOW,
            stopMs: 600_000,
            runMs: 3_000_000,
          },
        ],
      ]),
      shift: {
        index: 0,
        name: "A",
        label: "A Shift",
        start: "08:00",
        end: "20:00",
        color: "",
        startMs: NOW - 3_600_000,
        endMs: NOW + 3_600_000,
        window: "",
        wrapsMidnight: false,
      },
      nowMs: NOW,
      hours: [],
      hoursError: null,
      hoursReadAtMs: NOW,
      baseline: null,
      clocksLoading: false,
      clocksError: null,
      clocksWindowStartMs: NOW - 3_600_000,
      zone: "UTC",
      onOpen,
    });
    render(<ShiftDigestBand digest={digest} />);
    for (const caption of [
      "LOST TIME",
      "PACE AGAINST NORMAL",
      "HOW MUCH IS MEASURED",
      "THIS SHIFT",
    ])
      expect(screen.getByText(caption)).toBeTruthy();
    fireEvent.click(
      screen.getByText("Alpha has lost 10m — faulted — the most of any machine this shift."),
    );
    expect(onOpen).toHaveBeenCalledWith("k1");
    expect(screen.getByTestId("digest-floor-line").textContent).toMatch(/^Not enough Thursday/);
  });
});
