import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const edge = vi.hoisted(() => ({
  call: vi.fn(),
  close: vi.fn(async () => {}),
  auth: { currentUser: { uid: "owner" } as object | null },
}));
vi.mock("../accountApi", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../accountApi")>()),
  callAccountEndpointSignedIn: edge.call,
}));
vi.mock("../../runtime/cloud", () => ({ cloudHandles: { auth: edge.auth } }));
vi.mock("./closeStaffVisit", () => ({ closeStaffVisit: edge.close }));

import { AccountApiError } from "../accountApi";
import { StaffCodeOverlay } from "./StaffCodeOverlay";
import { makeStaffCode, setStaffCodeState } from "./staffCodeState";

const NAMES = { factory: "North Mill", owner: "Ravi" };
const refusal = (status: number, code = "", message = "Refused by the server.") =>
  new AccountApiError(message, code, status, { ok: false, error: message, code });

afterEach(() => {
  cleanup();
  act(() => setStaffCodeState(null));
  edge.call.mockReset();
  edge.close.mockClear();
  edge.auth.currentUser = { uid: "owner" };
});

async function make(kind: "temporary" | "handover") {
  render(<StaffCodeOverlay />);
  let answer: string | null = null;
  await act(async () => {
    answer = await makeStaffCode(kind, NAMES);
  });
  return answer;
}

describe("the staff code overlay", () => {
  it("shows a temporary code once, in its groups, and ends the visit as handed over", async () => {
    edge.call.mockResolvedValue({
      ok: true,
      code: "H2K4 M7RW X9Y3",
      expires_at: "2026-01-15T20:00:00Z",
      reason: "recovery",
      devices_signed_out: true,
      backup_email_removed: true,
    });
    expect(await make("temporary")).toBeNull();
    expect(edge.call).toHaveBeenCalledWith("staffAccounts", {
      action: "make_code",
      reason: "recovery",
    });
    expect(screen.getByRole("dialog", { name: "Give Ravi this code" })).toBeTruthy();
    expect(screen.getByRole("img").getAttribute("aria-label")).toBe(
      "Code: H 2 K 4 M 7 R W X 9 Y 3",
    );
    expect(screen.getByText(/until 16 Jan 2026\.$/)).toBeTruthy();
    expect(
      screen.getByText('"Must change password" is on, and the old password no longer works'),
    ).toBeTruthy();
    expect(screen.getByText(/recovery email was removed/)).toBeTruthy();
    expect(screen.getByText("The owner's emails and Zuvo's alert address told")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Done — end visit" }));
    expect(edge.close).toHaveBeenCalledWith("handed_over");
  });

  it.each([
    [false, "The email with the code did not send. Read it to him, or send it on WhatsApp."],
    [true, /^Code emailed to the owner/],
    [undefined, "The owner and Zuvo's alert address emailed"],
  ])("words a hand-over code's e-mail by code_emailed %s", async (emailed, line) => {
    edge.call.mockResolvedValue({
      ok: true,
      code: "ABCD",
      expires_at: "2026-01-15",
      reason: "handover",
      devices_signed_out: false,
      ...(emailed === undefined ? {} : { code_emailed: emailed }),
    });
    await make("handover");
    expect(edge.call).toHaveBeenCalledWith("staffAccounts", { action: "make_code" });
    expect(screen.getByText(line)).toBeTruthy();
    expect(screen.getByText(/Signing every device out did not finish/)).toBeTruthy();
  });

  it.each([
    ["a 401", refusal(401, "unauthenticated"), "No code was made", "This visit had already ended."],
    ["signed out", refusal(401, "signed_out"), "No code was made", "This visit had already ended."],
    ["a 409 once signed out", refusal(409), "No code was made", "Refused by the server."],
    ["a 500", refusal(500), "The code did not arrive", "Refused by the server."],
    [
      "a lost answer",
      refusal(0, "network", ""),
      "The code did not arrive",
      "The code could not be made.",
    ],
  ])("after %s says whether a code may exist", async (name, error, title, message) => {
    if (name.includes("signed out")) edge.auth.currentUser = null;
    edge.call.mockRejectedValue(error);
    expect(await make("temporary")).toBeNull();
    expect(screen.getByRole("dialog", { name: title })).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toContain(message);
    fireEvent.click(screen.getByRole("button", { name: "Close this visit" }));
    expect(edge.close).toHaveBeenCalledWith("handed_over");
  });

  it("hands a refusal back to the confirmation while still signed in", async () => {
    edge.call.mockRejectedValue(refusal(403, "staff_only", "Only a Zuvo staff visit can."));
    expect(await make("handover")).toBe("Only a Zuvo staff visit can.");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("cannot be closed while the code is being made", async () => {
    edge.call.mockReturnValue(new Promise(() => {}));
    render(<StaffCodeOverlay />);
    act(() => void makeStaffCode("handover", NAMES));
    expect(screen.getByRole("dialog", { name: "Making the code…" })).toBeTruthy();
    expect(screen.getByText("Waiting for the code for Ravi")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Close dialog" })).toBeNull();
  });
});
