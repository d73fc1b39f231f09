import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const cloud = vi.hoisted(() => ({
  signInWithPassword: vi.fn(),
  signInWithToken: vi.fn(),
  sendPasswordResetEmail: vi.fn(),
  reloadVerified: vi.fn(),
  accountSignIn: vi.fn(),
  accountFirstSignIn: vi.fn(),
}));

vi.mock("../signIn", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../signIn")>()),
  signInWithPassword: cloud.signInWithPassword,
  signInWithToken: cloud.signInWithToken,
  sendPasswordResetEmail: cloud.sendPasswordResetEmail,
  reloadVerified: cloud.reloadVerified,
  isSignedIn: () => true,
  unverifiedEmailOfCurrentUser: () => "",
}));
vi.mock("../accountApi", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../accountApi")>()),
  accountSignIn: cloud.accountSignIn,
  accountFirstSignIn: cloud.accountFirstSignIn,
}));

import { AccountApiError, NETWORK_ERROR_TEXT } from "../accountApi";
import { readRememberedAccounts, rememberAccount } from "../rememberedAccounts";
import { RESET_SENT_TEXT, ResetWaitError } from "../signIn";
import { triesLeftText } from "./EmailCodeSignIn";
import { SignInScreen } from "./SignInScreen";
import { installFakeShell, removeFakeShell } from "../../testing/fakeShell";

const FIREBASE_DOWN = new Error("Firebase: Error (auth/network-request-failed).");

const WRONG =
  "The email or password entered is incorrect. Please verify your credentials and try again.";

function renderScreen() {
  const onSignedIn = vi.fn();
  const onVerified = vi.fn();
  render(
    <SignInScreen
      theme="dark"
      skin="minimalism"
      onToggleTheme={() => {}}
      accountError={null}
      onVerified={onVerified}
      onSignedIn={onSignedIn}
    />,
  );
  return { onSignedIn, onVerified };
}

const heading = () => screen.getAllByRole("heading")[0].textContent;
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) =>
  fireEvent.change(field(label), { target: { value } });
const press = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));
// The tone's icon is a ligature inside the line; only the sentence counts.
const spoken = (el: Element) =>
  Array.from(el.childNodes)
    .filter((n) => !(n instanceof Element && n.getAttribute("aria-hidden") === "true"))
    .map((n) => n.textContent ?? "")
    .join("");
const statusText = () => screen.getAllByRole("alert").map(spoken);

beforeEach(() => {
  Object.values(cloud).forEach((f) => f.mockReset());
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

describe("waking the sign-in function", () => {
  it.each([
    ["the desktop shell", 1, true],
    ["a browser", 0, false],
  ])("in %s sends warm %i times per screen", async (_, times, desktop) => {
    if (desktop) installFakeShell();
    cloud.accountSignIn.mockResolvedValue({ ok: true });
    try {
      renderScreen();
      press("Got a code from Zuvo?");
      await act(async () => {});
      const warms = cloud.accountSignIn.mock.calls.filter(([action]) => action === "warm");
      expect(warms).toEqual(Array.from({ length: times }, () => ["warm", {}]));
    } finally {
      removeFakeShell();
    }
  });
});

describe("remembered accounts", () => {
  it("three remembered accounts open the accounts step; forgetting all three moves to sign-in", () => {
    ["a@mill.example", "b@mill.example", "c@mill.example"].forEach((email, i) =>
      rememberAccount(email, null, i + 1),
    );
    renderScreen();
    expect(heading()).toBe("Welcome back");
    for (const email of ["a@mill.example", "b@mill.example", "c@mill.example"])
      press(`Forget ${email}`);
    expect(heading()).toBe("Sign in");
    expect(readRememberedAccounts()).toEqual([]);
  });

  it("choosing an account fills its e-mail on the sign-in step, and Escape goes back", () => {
    rememberAccount("owner@mill.example", "Ravi Kumar", 1);
    renderScreen();
    fireEvent.click(screen.getByTitle("owner@mill.example"));
    expect(heading()).toBe("Sign in");
    expect(field("EMAIL").value).toBe("owner@mill.example");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(heading()).toBe("Welcome back");
  });
});

describe("password sign-in", () => {
  it.each([
    ["", "", "Email is required."],
    ["owner@mill.example", "", "Password is required."],
  ])("refuses empty fields (%#) without asking the cloud", async (email, password, sentence) => {
    renderScreen();
    type("EMAIL", email);
    type("PASSWORD", password);
    press("Sign In");
    await waitFor(() => expect(statusText()).toContain(sentence));
    expect(cloud.signInWithPassword).not.toHaveBeenCalled();
  });

  it("a refused password shows the sentence, never the service's code", async () => {
    cloud.signInWithPassword.mockRejectedValue(
      Object.assign(new Error("Firebase: Error (auth/invalid-credential)."), {
        code: "auth/invalid-credential",
      }),
    );
    renderScreen();
    type("EMAIL", "owner@mill.example");
    type("PASSWORD", "wrong one");
    fireEvent.keyDown(field("PASSWORD"), { key: "Enter" });
    await waitFor(() => expect(statusText()).toEqual([WRONG]));
  });

  it("a browser sign-in keeps nothing: a remembered account is forgotten", async () => {
    rememberAccount("owner@mill.example", null, 1);
    cloud.signInWithPassword.mockResolvedValue("ok");
    const { onSignedIn } = renderScreen();
    fireEvent.click(screen.getByTitle("owner@mill.example"));
    expect(screen.getByText("Signed in for this browser tab only")).toBeTruthy();
    type("PASSWORD", "right one");
    press("Sign In");
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledTimes(1));
    expect(cloud.signInWithPassword).toHaveBeenCalledWith("owner@mill.example", "right one", false);
    expect(readRememberedAccounts()).toEqual([]);
  });

  it("an unverified e-mail waits on the verify step and moves on once verified elsewhere", async () => {
    vi.useFakeTimers();
    cloud.signInWithPassword.mockResolvedValue("unverified");
    cloud.reloadVerified.mockResolvedValue(false);
    const { onVerified, onSignedIn } = renderScreen();
    type("EMAIL", "new@mill.example");
    type("PASSWORD", "first password");
    await act(async () => press("Sign In"));
    expect(heading()).toBe("Check your email");
    expect(screen.getByText("new@mill.example")).toBeTruthy();
    cloud.reloadVerified.mockResolvedValue(true);
    await act(async () => void (await vi.advanceTimersByTimeAsync(4_000)));
    expect(screen.getByText("Email verified. Opening your factory…")).toBeTruthy();
    await act(async () => void (await vi.advanceTimersByTimeAsync(1_099)));
    expect(onVerified).not.toHaveBeenCalled();
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(onVerified).toHaveBeenCalledTimes(1);
    expect(onSignedIn).not.toHaveBeenCalled();
  });
});

describe("password reset", () => {
  it("copies the e-mail, and a reset answered with a wait of 42 s counts down from Send again in 0:42", async () => {
    vi.useFakeTimers();
    cloud.sendPasswordResetEmail.mockRejectedValue(new ResetWaitError(42));
    renderScreen();
    type("EMAIL", "owner@mill.example");
    press("Forgot password?");
    expect(heading()).toBe("Reset your password");
    expect(field("EMAIL").value).toBe("owner@mill.example");
    await act(async () => press("Send reset link"));
    const button = screen.getByRole("button", { name: "Send again in 0:42" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(screen.getByText(`Check your email. ${RESET_SENT_TEXT}`)).toBeTruthy();
    await act(async () => void (await vi.advanceTimersByTimeAsync(1_000)));
    expect(screen.getByRole("button", { name: "Send again in 0:41" })).toBeTruthy();
    for (let s = 41; s > 0; s--)
      await act(async () => void (await vi.advanceTimersByTimeAsync(1_000)));
    expect(screen.getByRole("button", { name: "Send again" })).toBeTruthy();
  });

  it.each([
    [new Error("Something broke"), "Something broke"],
    [
      Object.assign(new Error("Firebase: Error (auth/internal-error)."), {
        code: "auth/internal-error",
      }),
      "Unable to reach the service. Check your connection and try again.",
    ],
  ])(
    "a failed reset (%#) shows a sentence and stays on the step; Escape returns to sign-in",
    async (failure, sentence) => {
      cloud.sendPasswordResetEmail.mockRejectedValue(failure);
      renderScreen();
      press("Forgot password?");
      type("EMAIL", "owner@mill.example");
      press("Send reset link");
      await waitFor(() => expect(statusText()).toContain(sentence));
      fireEvent.keyDown(window, { key: "Escape" });
      expect(heading()).toBe("Sign in");
    },
  );
});

describe("e-mailed code", () => {
  it("needs a well-formed e-mail first", async () => {
    renderScreen();
    type("EMAIL", "not-an-email");
    press(/Email me a code/);
    await waitFor(() =>
      expect(statusText()).toContain(
        "Type the email you sign in with, then press Email me a code.",
      ),
    );
    expect(cloud.accountSignIn).not.toHaveBeenCalled();
  });

  it("too many tries still opens the code step, with the server's sentence as a warning", async () => {
    cloud.accountSignIn.mockRejectedValue(
      new AccountApiError("Too many codes. Wait a few minutes.", "too_many_tries", 429, {
        ok: false,
        retry_after_s: 90,
      }),
    );
    renderScreen();
    type("EMAIL", "owner@mill.example");
    press(/Email me a code/);
    await waitFor(() => expect(heading()).toBe("Check your email"));
    expect(statusText()).toContain("Too many codes. Wait a few minutes.");
    expect(screen.getByText(/Send a new code in 1:30/)).toBeTruthy();
  });
});

describe("e-mailed code answers", () => {
  it.each([
    [
      "a refused code with tries left",
      new AccountApiError("That code is wrong.", "wrong_code", 400, { ok: false, tries_left: 2 }),
      "That code is wrong. 2 tries left.",
    ],
    ["a service failure after the code", FIREBASE_DOWN, NETWORK_ERROR_TEXT],
    ["a plain failure", new Error(""), "We couldn't sign you in just now. Try again in a minute."],
  ])("says %s in its own sentence", (_, error, text) => {
    expect(triesLeftText(error)).toBe(text);
  });
});

describe("first sign-in with a setup code", () => {
  it("a start answered email_not_sent still reaches the e-mail step and warns with the server's sentence", async () => {
    cloud.accountFirstSignIn.mockRejectedValue(
      new AccountApiError("We could not send the e-mail code.", "email_not_sent", 502, {
        ok: false,
        step_token: "tok-1",
      }),
    );
    renderScreen();
    press("Got a code from Zuvo?");
    press("I have my code");
    expect(screen.getByText("STEP 1 OF 3 · YOUR CODE")).toBeTruthy();
    type("YOUR EMAIL", "Owner@Mill.example");
    const boxes = screen.getAllByLabelText(/^Character \d+ of 12$/);
    const continueButton = () =>
      screen.getByRole("button", { name: "Continue" }) as HTMLButtonElement;
    expect(continueButton().disabled).toBe(true);
    fireEvent.paste(boxes[0], { clipboardData: { getData: () => "h2k3-m4r5-w6x7" } });
    expect(continueButton().disabled).toBe(false);
    press("Continue");

    await waitFor(() =>
      expect(screen.getByText(/We sent a 6-digit code to owner@mill\.example/)).toBeTruthy(),
    );
    expect(cloud.accountFirstSignIn).toHaveBeenCalledWith("start", {
      email: "Owner@Mill.example",
      code: "H2K3M4R5W6X7",
    });
    expect(statusText()).toContain("We could not send the e-mail code.");

    // The answer of the first step is still there for the next one.
    cloud.accountFirstSignIn.mockResolvedValue({ ok: true });
    fireEvent.paste(screen.getAllByLabelText(/^Digit \d of 6$/)[0], {
      clipboardData: { getData: () => "123456" },
    });
    press("Continue");
    await waitFor(() => expect(screen.getByText("Make your password")).toBeTruthy());
    expect(cloud.accountFirstSignIn).toHaveBeenLastCalledWith("verify_email", {
      email: "owner@mill.example",
      step_token: "tok-1",
      email_code: "123456",
    });
  });

  it("a failed sign-in after the walkthrough's password never shows the service's wording", async () => {
    cloud.accountFirstSignIn.mockImplementation(async (action: string) =>
      action === "start"
        ? { ok: true, step_token: "tok-2", kind: "handover", factory_name: "Test Mill" }
        : { ok: true, kind: "handover" },
    );
    cloud.signInWithPassword.mockRejectedValue(FIREBASE_DOWN);
    renderScreen();
    press("Got a code from Zuvo?");
    press("I have my code");
    type("YOUR EMAIL", "owner@mill.example");
    const boxes = screen.getAllByLabelText(/^Character \d+ of 12$/);
    fireEvent.paste(boxes[0], { clipboardData: { getData: () => "h2k3-m4r5-w6x7" } });
    press("Continue");
    await waitFor(() => expect(screen.getAllByLabelText(/^Digit \d of 6$/)).toHaveLength(6));
    fireEvent.paste(screen.getAllByLabelText(/^Digit \d of 6$/)[0], {
      clipboardData: { getData: () => "123456" },
    });
    press("Continue");
    await waitFor(() => expect(screen.getByText("Make your password")).toBeTruthy());
    type("NEW PASSWORD", "green looms hum softly at dawn");
    press("Save password");
    await waitFor(() => expect(screen.getByText("You're back in")).toBeTruthy());
    press("Start the walkthrough");
    await waitFor(() => expect(statusText()).toContain(NETWORK_ERROR_TEXT));
    expect(statusText().join(" ")).not.toMatch(/Firebase|auth\//);
  });
});

describe("Use a passkey", () => {
  const h = "0123456789abcdef0123456789abcdef";
  const start = {
    url: `http://localhost:47820/passkey.html#h=${h}`,
    handoff_id: "h1",
    secret: "s1",
    number: 42,
    expires_in_s: 300,
  };

  function answers(table: Record<string, unknown>) {
    cloud.accountSignIn.mockImplementation(async (action: string) => {
      const answer = table[action];
      if (answer instanceof Error) throw answer;
      return answer ?? {};
    });
  }

  it("in the desktop shell always hands off to the system browser", async () => {
    const shell = installFakeShell({ "plugin:opener|open_url": null });
    try {
      answers({ handoff_start: start, handoff_poll: { state: "waiting" } });
      renderScreen();
      press("Use a passkey");
      await screen.findByLabelText("The number is 4 2");
      expect(cloud.accountSignIn).not.toHaveBeenCalledWith("passkey_options", expect.anything());
      expect(shell.invoke).toHaveBeenCalledWith("plugin:opener|open_url", { url: start.url });
      press("Cancel");
      expect(cloud.accountSignIn).toHaveBeenCalledWith("handoff_cancel", {
        handoff_id: "h1",
        secret: "s1",
      });
      await screen.findByRole("button", { name: "Use a passkey" });
    } finally {
      removeFakeShell();
    }
  });

  it("words a hand-off whose sign-in fails as the direct way does, never in the service's words", async () => {
    installFakeShell({ "plugin:opener|open_url": null });
    try {
      answers({
        handoff_start: start,
        handoff_poll: {
          state: "done",
          purpose: "sign_in",
          token: "t1",
          email: "owner@mill.example",
        },
      });
      cloud.signInWithToken.mockRejectedValue(FIREBASE_DOWN);
      renderScreen();
      press("Use a passkey");
      await screen.findByLabelText("The number is 4 2");
      // Coming back to the window asks the cloud at once.
      fireEvent.focus(window);
      await waitFor(() => expect(statusText()).toContain(NETWORK_ERROR_TEXT));
      expect(cloud.signInWithToken).toHaveBeenCalledWith("t1", "passkey", expect.anything());
      expect(statusText().join(" ")).not.toMatch(/Firebase|auth\//);
    } finally {
      removeFakeShell();
    }
  });

  it("refuses a hand-off address off the web app's host", async () => {
    answers({ handoff_start: { ...start, url: `https://evil.example/passkey.html#h=${h}` } });
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    renderScreen();
    press("Use a passkey");
    await waitFor(() =>
      expect(statusText()).toContain(
        "Passkeys aren't working just now. Sign in with your password or an emailed code.",
      ),
    );
    expect(open).not.toHaveBeenCalled();
  });

  describe("where WebAuthn works", () => {
    const get = vi.fn();
    beforeEach(() => {
      Object.defineProperty(window, "isSecureContext", { value: true, configurable: true });
      vi.stubGlobal("PublicKeyCredential", function PublicKeyCredential() {});
      Object.defineProperty(navigator, "credentials", { value: { get }, configurable: true });
      get.mockReset();
    });
    afterEach(() => {
      vi.unstubAllGlobals();
      Object.defineProperty(window, "isSecureContext", { value: false, configurable: true });
    });
    const options = { challenge_id: "c1", options: { challenge: "AQID", rpId: "localhost" } };
    const refused = () => Object.assign(new Error("refused"), { name: "NotAllowedError" });

    it("uses the options fetched ahead, and reads a refusal as no passkey used", async () => {
      answers({ passkey_options: options });
      renderScreen();
      await waitFor(() =>
        expect(cloud.accountSignIn).toHaveBeenCalledWith("passkey_options", expect.anything()),
      );
      get.mockRejectedValue(refused());
      press("Use a passkey");
      await waitFor(() =>
        expect(statusText()).toContain(
          "No passkey was used. Haven't made one yet? Sign in with your password or an emailed code, then add one.",
        ),
      );
      expect(
        cloud.accountSignIn.mock.calls.filter(([action]) => action === "passkey_options"),
      ).toHaveLength(1);
    });

    it("says to press again when the fetch used up the press", async () => {
      answers({ passkey_options: new AccountApiError("down", "", 503, {}) });
      renderScreen();
      await waitFor(() => expect(cloud.accountSignIn).toHaveBeenCalledTimes(1));
      answers({ passkey_options: options });
      get.mockRejectedValue(refused());
      press("Use a passkey");
      await waitFor(() =>
        expect(statusText()).toContain(
          "No passkey was used. Press Use a passkey again to open it.",
        ),
      );
    });
  });
});
