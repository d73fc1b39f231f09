import { describe, expect, it } from "vitest";
import {
  deviceIcon,
  passwordChangedNotice,
  securedAccountLines,
  signOutOthersNote,
} from "./securityText";

describe("deviceIcon", () => {
  it.each([
    ["Chrome on Windows 11", "desktop_windows"],
    ["Zuvo desktop on WINDOWS", "desktop_windows"],
    ["Safari on macOS", "laptop_mac"],
    ["Safari on iPhone", "phone_iphone"],
    ["Safari on iPad", "phone_iphone"],
    ["Chrome on Android 14", "phone_android"],
    ["Firefox on Linux", "devices"],
    ["", "devices"],
    // The families are tried in order: a Windows text naming a Mac reads as Windows.
    ["Edge on Windows (Mac keyboard)", "desktop_windows"],
  ])("%s → %s", (device, icon) => expect(deviceIcon(device)).toBe(icon));
});

describe("the password-changed notice", () => {
  const atOnce =
    "Every other computer and phone was signed out. Floor and TV screens need signing in again.";
  const withinAnHour =
    "Your other computers and phones ask for the new password within an hour. Floor and TV screens too.";
  it.each([
    [true, true, atOnce],
    [false, true, withinAnHour],
    [true, false, `Sign in with the new password. ${atOnce}`],
    [false, false, `Sign in with the new password. ${withinAnHour}`],
  ])("others signed out %s, signed in again %s", (others, again, body) => {
    expect(passwordChangedNotice(others, again)).toEqual({ title: "Password changed", body });
  });

  it("tells what the box does, on and off", () => {
    expect(signOutOthersNote(true)).toBe("Floor and TV screens will need signing in again too.");
    expect(signOutOthersNote(false)).toMatch(
      /^Off, they still ask for the new password, within an hour/,
    );
  });
});

describe("securedAccountLines", () => {
  const sent = {
    tone: "ok",
    text: "We emailed ravi@mill.in a link to choose a new password. Choose it, then sign in again.",
  };
  const unsent = {
    tone: "warn",
    text: "We couldn't send the password email just now. On the sign-in screen, press Forgot password? to get one.",
  };
  it.each([
    [0, true, "There were no passkeys to remove.", sent],
    [1, true, "1 passkey removed.", sent],
    [3, false, "3 passkeys removed.", unsent],
    [undefined, "yes", "There were no passkeys to remove.", unsent],
    [-2, true, "There were no passkeys to remove.", sent],
  ])("%s removed, emailed %s", (removed, emailed, passkeys, mail) => {
    expect(securedAccountLines(removed, emailed, "ravi@mill.in")).toEqual([
      { tone: "ok", text: passkeys },
      mail,
    ]);
  });
});
