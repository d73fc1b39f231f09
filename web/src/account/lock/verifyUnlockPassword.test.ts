import { afterEach, describe, expect, it, vi } from "vitest";

const auth = vi.hoisted(() => ({
  currentUser: null as { email: string | null } | null,
  reauthenticate: vi.fn(),
}));
vi.mock("../../runtime/cloud", () => ({ cloudHandles: { auth } }));
vi.mock("firebase/auth", () => ({
  EmailAuthProvider: { credential: (email: string, password: string) => ({ email, password }) },
  reauthenticateWithCredential: auth.reauthenticate,
}));

import { NOT_CONNECTED_UNLOCK_TEXT } from "./lockTexts";
import {
  EMPTY_UNLOCK_TEXT,
  NO_LONGER_SIGNED_IN_TEXT,
  verifyUnlockPassword,
} from "./verifyUnlockPassword";

afterEach(() => {
  auth.currentUser = null;
  auth.reauthenticate.mockReset();
});

describe("verifyUnlockPassword", () => {
  it.each([
    ["nobody signed in", null, "pw", NO_LONGER_SIGNED_IN_TEXT],
    ["a user without an e-mail", { email: null }, "pw", NO_LONGER_SIGNED_IN_TEXT],
    ["an empty password", { email: "o@example.com" }, "", EMPTY_UNLOCK_TEXT],
  ])("refuses %s without asking the service", async (_name, user, password, text) => {
    auth.currentUser = user;
    await expect(verifyUnlockPassword(password)).rejects.toThrow(text);
    expect(auth.reauthenticate).not.toHaveBeenCalled();
  });

  it("asks the service with the account's e-mail credential", async () => {
    const user = { email: "o@example.com" };
    auth.currentUser = user;
    auth.reauthenticate.mockResolvedValue({});
    await verifyUnlockPassword("secret pw");
    expect(auth.reauthenticate).toHaveBeenCalledWith(user, {
      email: "o@example.com",
      password: "secret pw",
    });
  });

  it("words the service's refusal for the lock screen", async () => {
    auth.currentUser = { email: "o@example.com" };
    auth.reauthenticate.mockRejectedValue(
      Object.assign(new Error("Firebase: (auth/network-request-failed)"), {
        code: "auth/network-request-failed",
      }),
    );
    await expect(verifyUnlockPassword("pw")).rejects.toThrow(NOT_CONNECTED_UNLOCK_TEXT);
  });
});
