import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const cloud = vi.hoisted(() => ({
  accountSecurity: vi.fn(),
  signInWithPassword: vi.fn(),
  signOutAndClear: vi.fn(),
}));
vi.mock("../accountApi", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../accountApi")>()),
  accountSecurity: cloud.accountSecurity,
}));
vi.mock("../signIn", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../signIn")>()),
  signInWithPassword: cloud.signInWithPassword,
}));
vi.mock("../signOut", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../signOut")>()),
  signOutAndClear: cloud.signOutAndClear,
}));

import { OWNER_PROFILE } from "../../testing/accountFixtures";
import type { UserProfile } from "../userProfile";
import { AccountSecurityDialog, STATUS_FAILED_TEXT } from "./AccountSecurityDialog";
import { readRecovery, recoveryLines, recoveryPill } from "./recoveryModel";

const owner: UserProfile = OWNER_PROFILE;
const staffVisit: UserProfile = {
  ...owner,
  staffSession: { staffUid: "s1", staffEmail: "help@zuvo.example", visitId: "v1", sinceMs: 0 },
};
const GOOD = "Quiet-harbour-lantern-73";
const NONE = { state: "none", resend_in_s: 0, email: null, pending_email: null };
const RECENT = [
  {
    device: "Chrome on Windows",
    app: "Browser",
    method: "password",
    at: "2026-12-16T04:00:00Z",
    this_device: true,
    new_device: true,
  },
  {
    device: "Zuvo desktop app on macOS",
    app: "Zuvo desktop app",
    method: "passkey",
    at: "2026-12-15T04:00:00Z",
    this_device: false,
    new_device: true,
  },
];

type Answers = Record<string, unknown>;
function serve(answers: Answers) {
  cloud.accountSecurity.mockImplementation(async (action: string) => {
    const answer = answers[action];
    if (answer instanceof Error) throw answer;
    if (typeof answer === "function") return answer();
    if (answer === undefined) throw new Error(`unexpected ${action}`);
    return { ok: true, ...(answer as object) };
  });
}
const base = (patch: Answers = {}): Answers => ({
  status: { role: "owner", recovery: NONE },
  sign_in_methods: {
    email: owner.email,
    passwordless: true,
    passkeys: [],
    passkey_limit: 10,
    add_needs_proof: false,
    rp_id: "localhost",
    recent: RECENT,
  },
  ...patch,
});
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });

function open(user: UserProfile = owner) {
  const onClose = vi.fn();
  const onNotice = vi.fn();
  render(<AccountSecurityDialog user={user} onClose={onClose} onNotice={onNotice} />);
  return { onClose, onNotice };
}

beforeEach(() => {
  cloud.accountSecurity.mockReset();
  cloud.signInWithPassword.mockReset().mockResolvedValue("ok");
  cloud.signOutAndClear.mockReset().mockResolvedValue(undefined);
});
afterEach(cleanup);

describe("AccountSecurityDialog", () => {
  it("withholds the owner's actions from a staff visitor", async () => {
    serve(base());
    open(staffVisit);
    await screen.findByTestId("owner-only-actions");
    expect(screen.getByText("Only Ravi can do these")).toBeTruthy();
    expect(
      screen.getByText(/You are working as Northfield Mills\. His password stays his\./),
    ).toBeTruthy();
    await screen.findByTestId("recent-sign-ins");
    expect(screen.queryByTestId("password-section")).toBeNull();
    expect(screen.queryByRole("button", { name: /Secure my account/ })).toBeNull();
    expect(screen.queryByRole("button", { name: /Add a passkey/ })).toBeNull();
    expect(screen.queryByRole("button", { name: /Add recovery email/ })).toBeNull();
    expect(screen.getByText("Adding or removing one is his to do.")).toBeTruthy();
  });

  it("cannot be closed while a passkey is being added", async () => {
    serve(base({ passkey_add_start: () => new Promise(() => {}) }));
    const { onClose } = open();
    fireEvent.click(await screen.findByRole("button", { name: /Add a passkey/ }));
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "Close dialog" })).toHaveProperty("disabled", true),
    );
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });

  it("says so when the status cannot be loaded", async () => {
    serve(base({ status: new Error("") }));
    open();
    expect(await screen.findByText(STATUS_FAILED_TEXT)).toBeTruthy();
  });

  it("lists recent sign-ins in the order answered with their pills", async () => {
    serve(base());
    open();
    const section = await screen.findByTestId("recent-sign-ins");
    const rows = section.querySelectorAll("li");
    expect(rows).toHaveLength(2);
    expect(rows[0].textContent).toContain("Chrome on Windows");
    expect(rows[0].textContent).toContain("This one");
    expect(rows[0].textContent).not.toContain("New");
    expect(rows[0].textContent).toContain("desktop_windows");
    expect(rows[1].textContent).toContain("New");
    expect(rows[1].textContent).toContain("laptop_mac");
    expect(rows[1].textContent).toContain("Zuvo desktop app · passkey · ");
  });

  it.each([
    [true, false, "Every other computer and phone was signed out."],
    [false, false, "Your other computers and phones ask for the new password within an hour."],
    [false, true, "Sign in with the new password. Your other computers and phones ask"],
  ])(
    "changes the password (others signed out: %s, sign-in again fails: %s)",
    async (signOutOthers, signInFails, body) => {
      serve(base({ change_password: { signed_out_others: signOutOthers } }));
      if (signInFails) cloud.signInWithPassword.mockRejectedValue(new Error("nope"));
      const { onClose, onNotice } = open();
      await screen.findByTestId("password-section");
      type("CURRENT PASSWORD", "old-password-1");
      fireEvent.change(screen.getByLabelText(/NEW PASSWORD/), { target: { value: GOOD } });
      if (!signOutOthers) {
        fireEvent.click(screen.getByRole("checkbox", { name: /Sign out my other/ }));
        expect(screen.getByText(/Off, they still ask for the new password/)).toBeTruthy();
      }
      press("Change password");
      await waitFor(() => expect(onClose).toHaveBeenCalled());
      expect(cloud.accountSecurity).toHaveBeenCalledWith("change_password", {
        current_password: "old-password-1",
        new_password: GOOD,
        sign_out_others: signOutOthers,
      });
      expect(cloud.signInWithPassword).toHaveBeenCalledWith(owner.email, GOOD);
      const notice = onNotice.mock.calls[0][0];
      expect(notice.title).toBe("Password changed");
      expect(notice.body.startsWith(body)).toBe(true);
    },
  );

  it("confirms a recovery code and shows the date the server allows", async () => {
    serve(
      base({
        recovery_start: { pending_email: "spare@mill.example", resend_in_s: 60 },
        recovery_confirm: {
          recovery: {
            state: "waiting",
            email: "spare@mill.example",
            added_at: "2026-12-16T04:00:00Z",
            usable_from: "2026-12-19T04:00:00Z",
          },
        },
      }),
    );
    open();
    fireEvent.click(await screen.findByRole("button", { name: /Add recovery email/ }));
    press("Send code");
    expect(await screen.findByText("Type your password first.")).toBeTruthy();
    type("YOUR PASSWORD", "old-password-1");
    type("RECOVERY EMAIL", "spare");
    press("Send code");
    expect(await screen.findByText("Type a full email address.")).toBeTruthy();
    type("RECOVERY EMAIL", "spare@mill.example");
    press("Send code");
    expect(await screen.findByText("We sent a 6-digit code to spare@mill.example.")).toBeTruthy();
    expect(screen.getByText("Waiting for the code")).toBeTruthy();
    expect(screen.getByText(/Send again in 1:00/)).toBeTruthy();
    fireEvent.paste(screen.getAllByRole("textbox")[0], {
      clipboardData: { getData: () => "123456" },
    });
    expect(await screen.findByText("Ready on 19 Dec 2026")).toBeTruthy();
    expect(
      screen.getByText("We told owner@mill.example it was added. Didn't add it? Remove it now."),
    ).toBeTruthy();
    expect(cloud.accountSecurity).toHaveBeenCalledWith("recovery_confirm", { code: "123456" });
  });

  it.each([
    [0, "There were no passkeys to remove."],
    [3, "3 passkeys removed."],
  ])("secures the account (%s passkeys) and signs out on closing", async (count, line) => {
    serve(base({ secure_now: { passkeys_removed: count, emailed: true } }));
    const { onClose } = open();
    fireEvent.click(await screen.findByRole("button", { name: /Secure my account/ }));
    expect(await screen.findByText("Secure your account?")).toBeTruthy();
    const buttons = screen.getAllByRole("button", { name: /Secure my account/ });
    fireEvent.click(buttons[buttons.length - 1]);
    expect(await screen.findByText("Your account is secure")).toBeTruthy();
    expect(screen.getByText(line)).toBeTruthy();
    press("Sign in again");
    expect(cloud.signOutAndClear).toHaveBeenCalled();
    expect(onClose).toHaveBeenCalled();
  });
});

describe("the recovery model", () => {
  const EMAIL = "owner@mill.example";
  it.each([
    [{ state: "active", email: "a@b.co", usable_from: "2026-12-01T00:00:00Z" }, "Active", "a@b.co"],
    [{ state: "pending", pending_email: "a@b.co" }, "Waiting for the code", ""],
    [{ state: "none", unproved_email: "old@b.co" }, "Not in use", "old@b.co"],
    [{ state: "none" }, null, ""],
    ["junk", null, ""],
  ])("reads %j", (answer, pill, address) => {
    const r = readRecovery(answer);
    expect(recoveryPill(r)).toBe(pill);
    if (r.state !== "pending") expect(recoveryLines(r, EMAIL).address).toBe(address);
  });
  it("dates in the factory's Indian day", () => {
    const r = readRecovery({
      state: "active",
      email: "a@b.co",
      usable_from: "2026-12-18T20:00:00Z",
    });
    expect(recoveryLines(r, EMAIL).lines[0]).toBe("Can receive reset links since 19 Dec 2026");
  });
});
