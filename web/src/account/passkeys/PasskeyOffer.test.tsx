import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const cloud = vi.hoisted(() => ({
  accountSecurity: vi.fn(),
  accountSignIn: vi.fn(),
  openExternalUrl: vi.fn(),
  desktop: { on: false },
  usable: { on: false },
  runPasskeyPrompt: vi.fn(),
}));
vi.mock("../accountApi", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../accountApi")>()),
  accountSecurity: cloud.accountSecurity,
  accountSignIn: cloud.accountSignIn,
}));
vi.mock("../../runtime/externalLinks", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../runtime/externalLinks")>()),
  openExternalUrl: cloud.openExternalUrl,
}));
vi.mock("../../runtime/shell", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../runtime/shell")>()),
  isDesktopShell: () => cloud.desktop.on,
}));
vi.mock("./passkeyPrompt", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./passkeyPrompt")>()),
  passkeysUsableHere: (rpId?: string) => cloud.usable.on && rpId === "localhost",
  runPasskeyPrompt: cloud.runPasskeyPrompt,
}));

import { BROWSER_HANDOFF_START, OWNER_PROFILE } from "../../testing/accountFixtures";
import { AccountApiError } from "../accountApi";
import type { UserProfile } from "../userProfile";
import { PAGE_NOT_OPENED_TEXT } from "./handoffRules";
import { NOT_HERE_TEXT, PasskeyOffer } from "./PasskeyOffer";
import {
  PASSKEY_OFFER_NOT_NOW_KEY,
  PASSKEY_OFFER_SNOOZE_MS,
  PASSKEY_OFFER_WINDOW_MS,
} from "./passkeyOfferRules";
import { clearRecentSignIn, markRecentSignIn, recentSignIn } from "./recentSignIn";

const T0 = Date.parse("2026-12-16T06:00:00Z");
let now = T0;

const owner: UserProfile = { ...OWNER_PROFILE, email: "Owner@Mill.example" };
const METHODS = {
  email: "owner@mill.example",
  passwordless: true,
  passkeys: [],
  passkey_limit: 10,
  add_needs_proof: false,
  rp_id: "localhost",
  recent: [],
};
const BROWSER_START = BROWSER_HANDOFF_START;
const HERE_START = { via: "here", challenge_id: "c1", options: { challenge: "AAAA" } };

type Answers = Record<string, unknown>;
function serve(answers: Answers) {
  cloud.accountSecurity.mockImplementation(async (action: string) => {
    const answer = answers[action];
    if (answer instanceof Error) throw answer;
    if (answer === undefined) throw new Error(`unexpected ${action}`);
    return { ok: true, ...(answer as object) };
  });
}
const calls = (action: string) =>
  cloud.accountSecurity.mock.calls.filter(([name]) => name === action);
const named = (name: string, message = "") => Object.assign(new Error(message), { name });
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const offerShown = () => screen.queryByRole("dialog", { name: "Sign in faster next time" });

function mount(user: UserProfile = owner, covered = false) {
  const onOpenChange = vi.fn();
  const view = render(<PasskeyOffer user={user} covered={covered} onOpenChange={onOpenChange} />);
  const cover = (next: boolean) =>
    view.rerender(<PasskeyOffer user={user} covered={next} onOpenChange={onOpenChange} />);
  return { onOpenChange, cover, unmount: view.unmount };
}
const settle = () => act(async () => {});

beforeEach(() => {
  now = T0;
  vi.spyOn(Date, "now").mockImplementation(() => now);
  cloud.accountSecurity.mockReset();
  cloud.accountSignIn.mockReset().mockResolvedValue({ state: "waiting" });
  cloud.openExternalUrl.mockReset();
  cloud.runPasskeyPrompt.mockReset();
  cloud.desktop.on = true;
  cloud.usable.on = false;
  localStorage.clear();
  markRecentSignIn("owner@mill.example", T0 - 60_000);
});
afterEach(() => {
  cleanup();
  clearRecentSignIn();
  vi.restoreAllMocks();
});

describe("PasskeyOffer never appears", () => {
  const staffVisit: UserProfile = {
    ...owner,
    staffSession: { staffUid: "s1", staffEmail: "help@zuvo.example", visitId: "v1", sinceMs: 0 },
  };
  const cases: {
    name: string;
    user?: UserProfile;
    before?: () => void;
    methods?: unknown;
    asks: boolean;
  }[] = [
    { name: "for a staff visit", user: staffVisit, asks: false },
    { name: "after a passkey sign-in", before: clearRecentSignIn, asks: false },
    {
      name: "for another user's sign-in",
      before: () => markRecentSignIn("someone@else.example", T0 - 60_000),
      asks: false,
    },
    {
      name: "more than 8 minutes after the sign-in",
      before: () => markRecentSignIn("owner@mill.example", T0 - PASSKEY_OFFER_WINDOW_MS),
      asks: false,
    },
    {
      name: "within 720 hours of Not now",
      before: () =>
        localStorage.setItem(
          PASSKEY_OFFER_NOT_NOW_KEY + owner.uid,
          String(T0 - PASSKEY_OFFER_SNOOZE_MS + 1),
        ),
      asks: false,
    },
    { name: "without passkeys for the account", methods: { passwordless: false }, asks: true },
    { name: "when it has a passkey", methods: { passkeys: [{ id: "k1" }] }, asks: true },
    { name: "at a limit of 0", methods: { passkey_limit: 0 }, asks: true },
    { name: "when adding needs proof", methods: { add_needs_proof: true }, asks: true },
    { name: "when the methods fail to load", methods: new Error("offline"), asks: true },
  ];
  it.each(cases)("$name", async ({ user, before, methods, asks }) => {
    before?.();
    serve({
      sign_in_methods: methods instanceof Error ? methods : { ...METHODS, ...(methods as object) },
    });
    const { onOpenChange } = mount(user);
    await settle();
    expect(offerShown()).toBeNull();
    expect(onOpenChange).not.toHaveBeenCalledWith(true);
    expect(calls("sign_in_methods")).toHaveLength(asks ? 1 : 0);
  });

  it("in a browser whose address is not the relying party", async () => {
    cloud.desktop.on = false;
    serve({ sign_in_methods: { ...METHODS, rp_id: "mill.example" } });
    mount();
    await settle();
    expect(offerShown()).toBeNull();
  });

  it("when the workspace stays covered past the 8 minutes", async () => {
    serve({ sign_in_methods: METHODS });
    const { cover, onOpenChange } = mount(owner, true);
    await settle();
    now = T0 - 60_000 + PASSKEY_OFFER_WINDOW_MS;
    cover(false);
    await settle();
    expect(offerShown()).toBeNull();
    expect(onOpenChange).not.toHaveBeenCalledWith(true);
    expect(recentSignIn()).toBeNull();
  });
});

describe("PasskeyOffer", () => {
  it("waits for an uncovered workspace, then shows and reports it once", async () => {
    serve({ sign_in_methods: METHODS });
    const { cover, onOpenChange, unmount } = mount(owner, true);
    await settle();
    expect(offerShown()).toBeNull();
    expect(recentSignIn()).not.toBeNull();
    cover(false);
    await screen.findByRole("dialog", { name: "Sign in faster next time" });
    expect(onOpenChange).toHaveBeenLastCalledWith(true);
    expect(recentSignIn()).toBeNull();
    expect(screen.getByText(/Your browser opens to make it\. Your password still works\.$/));
    cover(true);
    expect(offerShown()).toBeNull();
    expect(onOpenChange).toHaveBeenLastCalledWith(false);
    cover(false);
    expect(offerShown()).not.toBeNull();
    unmount();
    expect(onOpenChange).toHaveBeenLastCalledWith(false);
  });

  it("Not now closes it and keeps it away from this user for 720 hours", async () => {
    serve({ sign_in_methods: METHODS });
    const first = mount();
    await screen.findByRole("dialog", { name: "Sign in faster next time" });
    press("Not now");
    expect(offerShown()).toBeNull();
    expect(first.onOpenChange).toHaveBeenLastCalledWith(false);
    expect(localStorage.getItem(PASSKEY_OFFER_NOT_NOW_KEY + owner.uid)).toBe(String(T0));
    first.unmount();

    markRecentSignIn("owner@mill.example", T0);
    now = T0 + PASSKEY_OFFER_SNOOZE_MS - 1;
    mount();
    await settle();
    expect(offerShown()).toBeNull();
    expect(calls("sign_in_methods")).toHaveLength(1);
  });

  it("adds through the browser in the desktop shell and says where it wrote", async () => {
    serve({ sign_in_methods: METHODS, passkey_add_start: BROWSER_START });
    const { onOpenChange } = mount();
    await screen.findByRole("dialog", { name: "Sign in faster next time" });
    press("Add a passkey");
    await screen.findByRole("dialog", { name: "Make your passkey in the browser" });
    expect(calls("passkey_add_start")[0][1]).toEqual({ via: "browser" });
    expect(cloud.openExternalUrl).toHaveBeenCalledWith(BROWSER_START.url);
    expect(screen.getByLabelText("The number is 0 7")).toBeTruthy();

    cloud.accountSignIn.mockResolvedValue({ state: "done", purpose: "add" });
    fireEvent.focus(window);
    const done = await screen.findByRole("dialog", { name: "Passkey added" });
    expect(done.textContent).toContain(
      "Next time, press Use a passkey on the sign-in screen: no password to type. We emailed owner@mill.example about it.",
    );
    press("Done");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(onOpenChange).toHaveBeenLastCalledWith(false);
  });

  it("goes back to the offer with the sentence when the browser's request ends", async () => {
    serve({ sign_in_methods: METHODS, passkey_add_start: BROWSER_START });
    mount();
    await screen.findByRole("dialog", { name: "Sign in faster next time" });
    press("Add a passkey");
    await screen.findByRole("dialog", { name: "Make your passkey in the browser" });
    cloud.accountSignIn.mockResolvedValue({ state: "failed" });
    fireEvent.focus(window);
    await screen.findByRole("dialog", { name: "Sign in faster next time" });
    expect(screen.getByRole("alert").textContent).toContain("typed wrong too many times");
    expect(screen.getByRole("button", { name: "Try again" })).toBeTruthy();
  });

  const startFailures: { name: string; start: unknown; text: string }[] = [
    {
      name: "an address that is not the passkey page",
      start: { ...BROWSER_START, url: "https://evil.example/passkey.html#h=00" },
      text: PAGE_NOT_OPENED_TEXT,
    },
    { name: "an answer for the other route", start: HERE_START, text: PAGE_NOT_OPENED_TEXT },
    {
      name: "a sign-in too old to add without proof",
      start: new AccountApiError("Confirm it's you first.", "proof_needed", 403, {}),
      text: "You signed in a while ago, so add it in Account security instead: it asks for your password first.",
    },
    {
      name: "a failure without a sentence",
      start: new Error(""),
      text: "The passkey could not be added. Try again, or add one later in Account security.",
    },
  ];
  it.each(startFailures)("shows the add failure for $name", async ({ start, text }) => {
    serve({ sign_in_methods: METHODS, passkey_add_start: start });
    mount();
    await screen.findByRole("dialog", { name: "Sign in faster next time" });
    press("Add a passkey");
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(`error${text}`));
    expect(cloud.openExternalUrl).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Try again" })).toBeTruthy();
  });
});

describe("PasskeyOffer on the relying party's own address", () => {
  beforeEach(() => {
    cloud.desktop.on = false;
    cloud.usable.on = true;
  });

  it("fetches the options ahead, keeps them through a failed prompt and adds here", async () => {
    serve({ sign_in_methods: METHODS, passkey_add_start: HERE_START, passkey_add_finish: {} });
    mount();
    const offer = await screen.findByRole("dialog", { name: "Sign in faster next time" });
    expect(offer.textContent).not.toContain("Your browser opens");
    await waitFor(() => expect(calls("passkey_add_start")).toHaveLength(1));
    expect(calls("passkey_add_start")[0][1]).toEqual({ via: "here" });

    cloud.runPasskeyPrompt.mockRejectedValueOnce(named("NotAllowedError"));
    press("Add a passkey");
    await screen.findByText("No passkey was added. Press Try again when you're ready.");
    expect(calls("passkey_add_finish")).toHaveLength(0);

    now += 149_000;
    cloud.runPasskeyPrompt.mockResolvedValueOnce({ id: "cred" });
    press("Try again");
    await screen.findByRole("dialog", { name: "Passkey added" });
    expect(cloud.runPasskeyPrompt).toHaveBeenLastCalledWith("create", HERE_START.options);
    expect(calls("passkey_add_start")).toHaveLength(1);
    expect(calls("passkey_add_finish")[0][1]).toEqual({
      challenge_id: "c1",
      response: { id: "cred" },
    });
  });

  it("fetches again after 150 s, and refuses options meant for the browser", async () => {
    serve({ sign_in_methods: METHODS, passkey_add_start: HERE_START });
    mount();
    await screen.findByRole("dialog", { name: "Sign in faster next time" });
    await waitFor(() => expect(calls("passkey_add_start")).toHaveLength(1));
    now += 150_000;
    serve({ sign_in_methods: METHODS, passkey_add_start: BROWSER_START });
    press("Add a passkey");
    await screen.findByText(NOT_HERE_TEXT);
    expect(calls("passkey_add_start")).toHaveLength(2);
    expect(cloud.runPasskeyPrompt).not.toHaveBeenCalled();
  });
});
