import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import {
  COMMON_PASSWORDS,
  isEverydayPassword,
  normalizeLookAlikes,
  passwordProblem,
  passwordReasonText,
  passwordStrength,
  personalTokens,
} from "./passwordPolicy";
import { newPasswordView } from "./newPasswordModel";
import { NewPasswordField } from "./NewPasswordField";

afterEach(cleanup);

const owner = {
  role: "owner",
  email: "ravi.kumar@gmail.com",
  factoryName: "Northfield Knitting Mills",
  displayName: "Ravi Kumar",
};
const staff = { ...owner, role: "staff" };
const emoji = "\u{1F9F6}";

describe("COMMON_PASSWORDS", () => {
  it("holds 31 distinct words already in normalised form", () => {
    expect(COMMON_PASSWORDS).toHaveLength(31);
    expect(new Set(COMMON_PASSWORDS).size).toBe(31);
    for (const word of COMMON_PASSWORDS) expect(normalizeLookAlikes(word)).toBe(word);
  });
});

describe("normalizeLookAlikes", () => {
  it.each([
    ["Zuv0", "zuvo"],
    ["P@$$w0rd!", "passwordi"],
    ["4|3 7-5", "aiets"],
    ["Ünïcode 2 6 8 9", "ncode2689"],
  ])("%j → %j", (text, expected) => expect(normalizeLookAlikes(text)).toBe(expected));
});

describe("personalTokens", () => {
  it("splits the factory name without fillers and the e-mail without provider words", () => {
    expect(personalTokens(owner)).toEqual({
      factory: ["northfield", "northfieldknittingmills"],
      email: ["ravikumar", "ravi", "kumar"],
      name: ["ravi", "kumar"],
    });
  });

  it("takes the words of a company domain but not its last label", () => {
    expect(personalTokens({ email: "ops@mail.sunrise-fabrics.co.in" }).email).toEqual([
      "sunrise",
      "fabrics",
    ]);
  });
});

describe("passwordProblem", () => {
  it.each([
    ["a 12-character owner password", "violet tram 9", owner, null],
    ["the same password for staff", "violet tram 9", staff, "too_short"],
    ["15 characters for staff", "violet tram 9 q", staff, null],
    ["11 characters", "violet tram", owner, "too_short"],
    ["an emoji counts once for the minimum", `violet tram${emoji}`, owner, null],
    [
      "129 UTF-16 units",
      `${"quiet meadow ".repeat(9)}${emoji}${"x".repeat(10)}`.slice(0, 127) + emoji,
      owner,
      "too_long",
    ],
    ["128 UTF-16 units", `${"quiet meadow ".repeat(10)}`.slice(0, 126) + emoji, owner, null],
    ["the brand with a zero", "my own zuv0 secret ride", owner, "contains_zuvo"],
    ["the factory's main word", "northfield blue loom 4", owner, "contains_factory"],
    ["a filler word of the factory", "knitting blue loom 4", owner, null],
    ["the mail provider", "gmail blue loom 42x", owner, null],
    ["the part before @", "blue ravikumar loom", owner, "contains_email"],
    ["a word of the e-mail", "kumar's loom is blue", owner, "contains_email"],
    [
      "the person's name only",
      "pranav loom blue",
      { ...owner, email: "ops@example.com", displayName: "Pranav Shah" },
      "contains_name",
    ],
    ["a common password with digits", "password1234", owner, "everyday"],
    ["a common password typed twice", "monkeymonkey", owner, "everyday"],
    ["letters in alphabet order", "abcdefghijklmnop", owner, "everyday"],
    ["a pair repeated eight times", "abababababababab", owner, "everyday"],
    ["digits counting up through 9 to 0", "567890123456", owner, "everyday"],
  ])("%s", (_name, password, context, expected) => {
    expect(passwordProblem(password, context)).toBe(expected);
  });

  it("fills the minimum into the too-short text", () => {
    expect(passwordReasonText("too_short", "staff")).toBe(
      "Use at least 15 characters. A short sentence you'll remember works well.",
    );
    expect(passwordReasonText("contains_zuvo")).toBe(
      "It can't contain \"zuvo\". It's the first word anyone would try.",
    );
  });
});

describe("isEverydayPassword", () => {
  it.each([
    ["P@ssw0rd!", true],
    ["!!qwerty2024", true],
    ["passwordpasswordpassword", true],
    ["passwordpasswordpasswordp", false],
    ["sunshine garden", false],
    ["12341234", true],
    ["", true],
    ["2024!!", false],
    ["tram violet 9", false],
  ])("%j → %s", (password, expected) => expect(isEverydayPassword(password)).toBe(expected));
});

describe("passwordStrength", () => {
  it.each([
    ["empty", "", 0],
    ["four lower-case words, 28 characters", "correct horse battery staple", 4],
    ["12 characters all lower case", "violettramqz", 1],
    ["11 characters with three classes", "Violet7tram", 1],
    ["16 characters", "violettramqzwert", 2],
    ["20 characters and three classes", "Violet7tramqzwertyui", 4],
    ["everyday is 0 however long", "Password1234567890123", 0],
  ])("%s", (_name, password, expected) => expect(passwordStrength(password)).toBe(expected));
});

describe("newPasswordView", () => {
  it("an empty value shows nothing yet", () => {
    const v = newPasswordView("", owner);
    expect(v).toMatchObject({
      reasonText: null,
      meterLabel: "",
      meterHidden: true,
      placeholder: "At least 12 characters",
    });
    expect(v.rules.map((r) => [r.state, r.icon])).toEqual([
      ["todo", "pending"],
      ["todo", "pending"],
    ]);
  });

  it("a short value already shows its content problem, not the length", () => {
    const v = newPasswordView("zuvo", owner);
    expect(v.reasonText).toBe("It can't contain \"zuvo\". It's the first word anyone would try.");
    expect(v.meterLabel).toBe("Not allowed");
    expect(v.rules.map((r) => r.state)).toEqual(["bad", "bad"]);
  });

  it("a good short value shows only the length rule as bad", () => {
    const v = newPasswordView("tram violet", owner);
    expect(v.reasonText).toBeNull();
    expect(v.rules.map((r) => r.state)).toEqual(["bad", "ok"]);
    expect(v.meterLabel).toBe("Weak");
  });

  it("a value over 128 units shows the too-long text and keeps the content rule", () => {
    const v = newPasswordView("quiet meadow ".repeat(11), owner);
    expect(v.reasonText).toBe("Use 128 characters or fewer.");
    expect(v.rules.map((r) => r.state)).toEqual(["ok", "ok"]);
  });

  it("the server's reason wins and the meter follows the strength", () => {
    const v = newPasswordView(
      "correct horse battery staple",
      owner,
      "This password appeared in a data leak.",
    );
    expect(v.reasonText).toBe("This password appeared in a data leak.");
    expect(v.segments).toEqual([true, true, true, true]);
    expect(v.tone).toBe("good");
    expect(v.meterLabel).toBe("Very strong");
  });
});

describe("NewPasswordField", () => {
  function Harness({ onEnter }: { onEnter: () => void }) {
    const [value, setValue] = useState("");
    return <NewPasswordField value={value} onChange={setValue} context={staff} onEnter={onEnter} />;
  }

  it("updates on every keystroke, toggles visibility and calls onEnter", () => {
    const onEnter = vi.fn();
    render(<Harness onEnter={onEnter} />);
    const input = screen.getByLabelText("NEW PASSWORD") as HTMLInputElement;
    expect(input.type).toBe("password");
    expect(input.placeholder).toBe("At least 15 characters");
    expect(input.autocomplete).toBe("new-password");
    fireEvent.change(input, { target: { value: "northfield" } });
    expect(screen.getByRole("alert").textContent).toBe(
      "It can't contain your factory's name. People who know the factory could guess it.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Show password" }));
    expect(input.type).toBe("text");
    expect(screen.getByRole("button", { name: "Hide password" })).toBeTruthy();
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onEnter).toHaveBeenCalledTimes(1);
  });
});
