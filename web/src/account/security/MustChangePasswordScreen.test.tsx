import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const cloud = vi.hoisted(() => ({ accountSecurity: vi.fn(), signInWithPassword: vi.fn() }));
vi.mock("../accountApi", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../accountApi")>()),
  accountSecurity: cloud.accountSecurity,
}));
vi.mock("../signIn", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../signIn")>()),
  signInWithPassword: cloud.signInWithPassword,
}));

import { AccountApiError } from "../accountApi";
import { OWNER_PROFILE } from "../../testing/accountFixtures";
import type { UserProfile } from "../userProfile";
import {
  ASK_CURRENT_TEXT,
  MustChangePasswordScreen,
  SAVED_BUT_NOT_SIGNED_IN_TEXT,
  mustChangeContext,
} from "./MustChangePasswordScreen";

const user: UserProfile = { ...OWNER_PROFILE, displayName: "Owner", mustChangePassword: true };
const GOOD = "Quiet-harbour-lantern-73";

function renderScreen() {
  const onUnlocked = vi.fn();
  const onSignOut = vi.fn();
  render(<MustChangePasswordScreen user={user} onUnlocked={onUnlocked} onSignOut={onSignOut} />);
  return { onUnlocked, onSignOut };
}
const save = () =>
  fireEvent.click(screen.getByRole("button", { name: "Save password and open the factory" }));
const typeNew = (value: string) =>
  fireEvent.change(screen.getByLabelText("NEW PASSWORD"), { target: { value } });
const refusal = (code: string, message: string) =>
  new AccountApiError(message, code, 400, { ok: false, code, error: message });

beforeEach(() => {
  cloud.accountSecurity.mockReset();
  cloud.signInWithPassword.mockReset().mockResolvedValue("ok");
});
afterEach(cleanup);

describe("MustChangePasswordScreen", () => {
  it("names the locked factory and keeps saving off until the policy passes", () => {
    renderScreen();
    expect(screen.getByText("NORTHFIELD MILLS IS LOCKED")).toBeTruthy();
    typeNew("short");
    expect(
      (
        screen.getByRole("button", {
          name: "Save password and open the factory",
        }) as HTMLButtonElement
      ).disabled,
    ).toBe(true);
  });

  it("saves with every other session signed out, signs in again and unlocks", async () => {
    cloud.accountSecurity.mockResolvedValue({ ok: true, signed_out_others: true });
    const { onUnlocked } = renderScreen();
    typeNew(GOOD);
    save();
    await waitFor(() => expect(onUnlocked).toHaveBeenCalled());
    expect(cloud.accountSecurity).toHaveBeenCalledWith("change_password", {
      new_password: GOOD,
      sign_out_others: true,
    });
    expect(cloud.signInWithPassword).toHaveBeenCalledWith("owner@mill.example", GOOD);
  });

  it("asks for the password it signed in with when the sign-in is old, then sends it", async () => {
    cloud.accountSecurity
      .mockRejectedValueOnce(refusal("current_password_missing", "Enter your current password."))
      .mockResolvedValueOnce({ ok: true, signed_out_others: true });
    const { onUnlocked } = renderScreen();
    typeNew(GOOD);
    save();
    await screen.findByText(ASK_CURRENT_TEXT);
    fireEvent.change(screen.getByLabelText("PASSWORD YOU SIGNED IN WITH"), {
      target: { value: "one-time-code" },
    });
    save();
    await waitFor(() => expect(onUnlocked).toHaveBeenCalled());
    expect(cloud.accountSecurity).toHaveBeenLastCalledWith("change_password", {
      new_password: GOOD,
      sign_out_others: true,
      current_password: "one-time-code",
    });
  });

  it.each([
    [
      "a refused password shows the server's reason",
      "password_refused",
      "Too close to your e-mail.",
    ],
    ["another failure shows its message", "unavailable", "The service is busy."],
  ])("%s", async (_name, code, message) => {
    cloud.accountSecurity.mockRejectedValue(refusal(code, message));
    const { onUnlocked } = renderScreen();
    typeNew(GOOD);
    save();
    await screen.findByText(message);
    expect(onUnlocked).not.toHaveBeenCalled();
  });

  it("says the password is saved when signing in with it fails", async () => {
    cloud.accountSecurity.mockResolvedValue({ ok: true, signed_out_others: true });
    cloud.signInWithPassword.mockRejectedValue(new Error("auth/network-request-failed"));
    const { onUnlocked } = renderScreen();
    typeNew(GOOD);
    save();
    await screen.findByText(SAVED_BUT_NOT_SIGNED_IN_TEXT);
    expect(onUnlocked).not.toHaveBeenCalled();
  });

  it("follows the staff rules for an admin account", () => {
    expect(mustChangeContext({ ...user, role: "admin" }).role).toBe("staff");
    expect(mustChangeContext(user).role).toBe("owner");
  });
});
