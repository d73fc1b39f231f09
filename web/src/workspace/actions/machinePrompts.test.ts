import { describe, expect, it } from "vitest";
import { claimGatewayPrompt, desiredRpmPrompt, renameMachinePrompt } from "./machinePrompts";

describe("prompts", () => {
  it("rename, desired speed and claim", () => {
    const rename = renameMachinePrompt("N7", "Jersey", () => undefined);
    expect(rename).toMatchObject({
      kind: "prompt",
      title: "Rename machine",
      label: "MACHINE NAME",
      value: "Jersey",
      placeholder: "N7",
      confirmLabel: "Save name",
    });
    const toast = rename.successToast as (answer: string) => unknown;
    expect(toast(" N7 ")).toEqual({
      title: "Name removed",
      body: "Machine N7 is shown by its identifier again.",
    });
    expect(toast(" Rib 2 ")).toEqual({
      title: "Machine renamed",
      body: "It is now called “Rib 2” in the app, on the website and in the phone apps.",
    });
    const speed = desiredRpmPrompt("Rib 2", undefined, 24.56, () => undefined);
    expect(speed.message).toBe(
      "The RPM Rib 2 makes the most fabric at. Running slower than this counts as lost production and shows in its efficiency. It is running at 24.6 RPM right now. Leave the box empty to turn this off — the machine is then scored exactly as it is today.",
    );
    expect(speed).toMatchObject({
      value: "",
      confirmLabel: "Start counting",
      allowEmpty: true,
      placeholder: "e.g. 28",
    });
    expect(desiredRpmPrompt("Rib 2", 28.5, 0, () => undefined)).toMatchObject({
      value: "28.5",
      confirmLabel: "Save",
    });
    const claim = claimGatewayPrompt(() => undefined);
    expect(claim).toMatchObject({
      value: "ZUVO-GTWY-",
      placeholder: "ZUVO-GTWY-AAA614",
      busyLabel: "Claiming…",
    });
    expect((claim.successToast as (a: string) => unknown)(" zuvo-gtwy-abc123 ")).toEqual({
      title: "Gateway claimed",
      body: "ZUVO-GTWY-ABC123 is on your account. Its machines appear as soon as it reports.",
    });
  });
});
