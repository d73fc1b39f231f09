import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { LiveMachine } from "../../fleet/liveMachine";
import { statusesByKey } from "../../fleet/status";
import type { WorkspaceViewModel } from "../../workspace/viewModel/types";
import { buildFleetRegister } from "./fleetRegister";
import { FleetRegisterPage } from "./FleetRegisterPage";

afterEach(cleanup);

const rib = liveMachine({
  nodeId: "N1",
  machineName: "Rib 1",
  isDspc: true,
  firmwareVersion: "2.4.1",
  rssi: -61,
  state: 1,
  rpm: 24,
});
const jersey = liveMachine({ nodeId: "N2", gatewayName: undefined, rssi: -81 });
const lost = liveMachine({ nodeId: "N3", online: false, lastUpdate: NOW - 3_600_000 });

function register(machines: LiveMachine[], gatewayCount = 2) {
  const openMachine = vi.fn();
  const region = buildFleetRegister({
    shown: true,
    machines,
    ordered: machines,
    statusByKey: statusesByKey(machines, NOW),
    nowMs: NOW,
    gatewayCount,
    openMachine,
  });
  return { region, openMachine };
}

describe("the Fleet Register", () => {
  it("sums the fleet in four tiles", () => {
    const { region } = register([rib, jersey, lost]);
    expect(region.tiles.map(({ label, value, sub }) => [label, value, sub])).toEqual([
      ["CLAIMED NODES", "3", "2 gateways"],
      ["DSP-C PANELS", "1", "middle IRO on bit 8"],
      ["AVG SIGNAL", "-71 dBm", "weakest -81 dBm"],
      ["OFFLINE", "1", "3 / 5 missed uploads"],
    ]);
  });

  it.each([
    ["no signal reported", [liveMachine()], 1, ["—", "no signal reported yet", "1 gateway"]],
    [
      "a positive reading is no signal",
      [liveMachine({ rssi: 5 })],
      1,
      ["—", "no signal reported yet", "1 gateway"],
    ],
  ])("%s", (_, machines, gateways, [value, sub, gatewaySub]) => {
    const { region } = register(machines, gateways);
    expect([region.tiles[2].value, region.tiles[2].sub, region.tiles[0].sub]).toEqual([
      value,
      sub,
      gatewaySub,
    ]);
  });

  it("lists each machine in floor order and opens it from its row", () => {
    const { region, openMachine } = register([rib, jersey, lost]);
    render(<FleetRegisterPage vm={{ register: region } as unknown as WorkspaceViewModel} />);
    const rows = screen.getAllByRole("row").slice(1);
    expect(rows.map((row) => [...row.children].map((cell) => cell.textContent))).toEqual([
      ["Rib 1", "ZUVO-SLV-N1", "Hall A", "DSP-C Display", "2.4.1", "-61 dBm", "Running"],
      ["N2", "ZUVO-SLV-N2", "GW1", "CH Panel", "—", "-81 dBm", "Stopped"],
      ["N3", "ZUVO-SLV-N3", "Hall A", "CH Panel", "—", "—", "Disconnected"],
    ]);
    fireEvent.click(rows[1]);
    expect(openMachine).toHaveBeenCalledWith("GW1_N2");
  });
});
