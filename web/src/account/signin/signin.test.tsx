import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CodeBoxes } from "./CodeBoxes";
import { minutesSecondsText } from "./countdown";
import { firstStep } from "./signInSteps";
import { isCompleteSetupCode } from "./setupCode";
import { signOutOfApp } from "../signOut";

function SetupCode({ onForeign }: { onForeign: (f: boolean) => void }) {
  const [value, setValue] = useState<string[]>(Array(12).fill(""));
  return (
    <CodeBoxes
      value={value}
      onChange={setValue}
      kind="code"
      label="12-character code"
      onForeign={onForeign}
    />
  );
}

const boxes = () => screen.getAllByRole("textbox") as HTMLInputElement[];

describe("setup code boxes", () => {
  afterEach(cleanup);
  it("a pasted lower-case code with hyphens fills all twelve boxes in order from any box", () => {
    const onForeign = vi.fn();
    render(<SetupCode onForeign={onForeign} />);
    fireEvent.paste(boxes()[7], { clipboardData: { getData: () => "h2k3-m4r5-w6x7" } });
    expect(
      boxes()
        .map((b) => b.value)
        .join(""),
    ).toBe("H2K3M4R5W6X7");
    expect(onForeign).toHaveBeenLastCalledWith(false);
    expect(screen.getByRole("group", { name: "12-character code" })).toBeTruthy();
  });

  it.each(["0", "O"])("typing %s is flagged as foreign and leaves the box empty", (ch) => {
    const onForeign = vi.fn();
    render(<SetupCode onForeign={onForeign} />);
    fireEvent.change(boxes()[0], { target: { value: ch } });
    expect(onForeign).toHaveBeenLastCalledWith(true);
    expect(boxes()[0].value).toBe("");
  });

  it("typing moves on and Backspace on an empty box empties the previous one", () => {
    render(<SetupCode onForeign={() => {}} />);
    fireEvent.change(boxes()[0], { target: { value: "k" } });
    expect(boxes()[0].value).toBe("K");
    expect(document.activeElement).toBe(boxes()[1]);
    fireEvent.keyDown(boxes()[1], { key: "Backspace" });
    expect(boxes()[0].value).toBe("");
  });

  it("a code is complete only with twelve alphabet characters", () => {
    expect(isCompleteSetupCode("H2K3M4R5W6X7")).toBe(true);
    expect(isCompleteSetupCode("H2K3M4R5W6X")).toBe(false);
    expect(isCompleteSetupCode("H2K3M4R5W6X0")).toBe(false);
  });
});

describe("sign-in steps", () => {
  const account = { email: "a@b.co", lastUsedMs: 1 };
  it.each([
    [{ accounts: [account], unverifiedEmail: "x@y.co", handedOverEmail: "" }, "verify"],
    [{ accounts: [account], unverifiedEmail: "", handedOverEmail: "x@y.co" }, "signin"],
    [{ accounts: [account], unverifiedEmail: "", handedOverEmail: "" }, "accounts"],
    [{ accounts: [], unverifiedEmail: "", handedOverEmail: "" }, "signin"],
  ])("opens on the right step (%#)", (facts, step) => {
    expect(firstStep(facts)).toBe(step);
  });

  it.each([
    [42, "0:42"],
    [75, "1:15"],
    [0, "0:00"],
  ])("writes %i seconds as %s", (s, text) => expect(minutesSecondsText(s)).toBe(text));
});

describe("signOutOfApp", () => {
  afterEach(() => vi.useRealTimers());
  it("signs out and clears even when the report session's end fails, then reports the failure", async () => {
    const order: string[] = [];
    const failure = new Error("end failed");
    const run = signOutOfApp({
      endReportSession: async () => {
        order.push("end");
        throw failure;
      },
      cloudSignOut: async () => void order.push("signOut"),
      clearBrowserSession: () => void order.push("browser"),
    });
    await act(async () => {
      await expect(run).rejects.toBe(failure);
    });
    expect(order).toEqual(["end", "signOut", "browser"]);
  });
});
