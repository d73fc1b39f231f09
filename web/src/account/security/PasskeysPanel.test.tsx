import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const cloud = vi.hoisted(() => ({
  accountSecurity: vi.fn(),
  openExternalUrl: vi.fn(),
  usableHere: false,
  prompt: vi.fn(),
}));
vi.mock("../passkeys/passkeyPrompt", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../passkeys/passkeyPrompt")>()),
  passkeysUsableHere: () => cloud.usableHere,
  runPasskeyPrompt: cloud.prompt,
}));
vi.mock("../accountApi", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../accountApi")>()),
  accountSecurity: cloud.accountSecurity,
}));
vi.mock("../../runtime/externalLinks", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../runtime/externalLinks")>()),
  openExternalUrl: cloud.openExternalUrl,
}));

import { BROWSER_HANDOFF_START } from "../../testing/accountFixtures";
import { AccountApiError } from "../accountApi";
import { PAGE_NOT_OPENED_TEXT } from "../passkeys/handoffRules";
import { useActionRunner } from "../signin/useActionRunner";
import {
  METHODS_FAILED_TEXT,
  NO_PASSKEYS_TEXT,
  PasskeysPanel,
  passkeyLine,
  readPasskeys,
} from "./PasskeysPanel";

const ROW = {
  id: "cred-1",
  provider: "",
  synced: true,
  created_on: "Chrome on Linux",
  created_at: "2026-12-01T10:00:00.000Z",
  last_used_at: null,
};
const methods = (patch: object = {}) => ({
  ok: true,
  email: "owner@mill.example",
  passwordless: true,
  passkeys: [ROW],
  passkey_limit: 10,
  add_needs_proof: false,
  rp_id: "localhost",
  recent: [],
  ...patch,
});
const BROWSER_START = { ok: true, ...BROWSER_HANDOFF_START };
/** The panel with the runner its dialog would share with it. */
function Panel({ staff }: { staff: boolean }) {
  return <PasskeysPanel staff={staff} runner={useActionRunner()} />;
}
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

beforeEach(() => {
  cloud.accountSecurity.mockReset();
  cloud.openExternalUrl.mockReset();
  cloud.prompt.mockReset();
  cloud.usableHere = false;
});
afterEach(cleanup);

describe("passkey rows", () => {
  it("reads the rows and leaves malformed ones out", () => {
    const rows = readPasskeys([ROW, { provider: "no id" }, null]);
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ id: "cred-1", synced: true, lastUsedMs: null });
    expect(readPasskeys("junk")).toEqual([]);
  });
  it("says where it was made, when, and that it was not used yet", () => {
    const line = passkeyLine(readPasskeys([ROW])[0]);
    expect(line.startsWith("Chrome on Linux · added ")).toBe(true);
    expect(line.endsWith(" · not used yet")).toBe(true);
  });
});

/** An old sign-in adds a passkey: the password first, then the start the cloud answers. */
async function addWithPassword(startAnswer: object) {
  cloud.accountSecurity.mockImplementation(async (action: string) =>
    action === "passkey_add_start" ? startAnswer : methods({ add_needs_proof: true, passkeys: [] }),
  );
  render(<Panel staff={false} />);
  await screen.findByText(NO_PASSKEYS_TEXT);
  press("Add a passkey");
  fireEvent.change(await screen.findByLabelText("YOUR PASSWORD"), { target: { value: "pw" } });
  press("Continue");
}

describe("PasskeysPanel", () => {
  it("lists the passkeys and removes one after asking", async () => {
    cloud.accountSecurity.mockImplementation(async (action: string) =>
      action === "passkey_remove" ? { ok: true, passkeys: [] } : methods(),
    );
    render(<Panel staff={false} />);
    await screen.findByText("Passkey");
    expect(screen.getByText("Synced")).toBeTruthy();
    press("Remove");
    await screen.findByText("Remove it?");
    fireEvent.click(screen.getAllByRole("button", { name: "Remove" }).at(-1)!);
    await screen.findByText(NO_PASSKEYS_TEXT);
    expect(cloud.accountSecurity).toHaveBeenCalledWith("passkey_remove", { id: "cred-1" });
    expect(
      screen.getByText(
        "Removed. It can't sign in to this account any more. We emailed owner@mill.example about it.",
      ),
    ).toBeTruthy();
  });

  it("asks for the password first when the sign-in is old, and adds through the browser", async () => {
    await addWithPassword(BROWSER_START);
    await waitFor(() => expect(cloud.openExternalUrl).toHaveBeenCalled());
    expect(cloud.accountSecurity).toHaveBeenCalledWith("passkey_add_start", {
      via: "browser",
      password: "pw",
    });
    expect(screen.getByLabelText("The number is 0 7")).toBeTruthy();
  });

  it("proves the account with an e-mailed code instead of the password", async () => {
    cloud.accountSecurity.mockImplementation(async (action: string) =>
      action === "confirm_code_send"
        ? { ok: true, sent_to: "owner@mill.example", resend_in_s: 60 }
        : action === "passkey_add_start"
          ? BROWSER_START
          : methods({ add_needs_proof: true, passkeys: [] }),
    );
    render(<Panel staff={false} />);
    await screen.findByText(NO_PASSKEYS_TEXT);
    press("Add a passkey");
    fireEvent.click(await screen.findByRole("button", { name: /Email me a code instead/ }));
    await screen.findByText("We sent a 6-digit code to owner@mill.example.");
    expect(screen.getByText("Send a new code in 1:00")).toBeTruthy();
    fireEvent.paste(screen.getAllByRole("textbox")[0], {
      clipboardData: { getData: () => "654321" },
    });
    await waitFor(() => expect(cloud.openExternalUrl).toHaveBeenCalled());
    expect(cloud.accountSecurity).toHaveBeenCalledWith("passkey_add_start", {
      via: "browser",
      code: "654321",
    });
  });

  it("asks for the password when the e-mailed code no longer proves it, with the boxes emptied", async () => {
    cloud.accountSecurity.mockImplementation(async (action: string) => {
      if (action === "confirm_code_send")
        return { ok: true, sent_to: "owner@mill.example", resend_in_s: 0 };
      if (action === "passkey_add_start")
        throw new AccountApiError("Confirm it's you first.", "proof_needed", 400, {});
      return methods({ add_needs_proof: true, passkeys: [] });
    });
    render(<Panel staff={false} />);
    await screen.findByText(NO_PASSKEYS_TEXT);
    press("Add a passkey");
    fireEvent.click(await screen.findByRole("button", { name: /Email me a code instead/ }));
    await screen.findByText("We sent a 6-digit code to owner@mill.example.");
    fireEvent.paste(screen.getAllByRole("textbox")[0], {
      clipboardData: { getData: () => "654321" },
    });
    expect(await screen.findByLabelText("YOUR PASSWORD")).toBeTruthy();
    expect(screen.getByText("Confirm it's you first.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Email me a code instead/ }));
    await screen.findByText("We sent a 6-digit code to owner@mill.example.");
    const boxes = screen.getAllByRole("textbox") as HTMLInputElement[];
    expect(boxes.map((box) => box.value).join("")).toBe("");
  });

  it("tries the prompt again with the proof already given", async () => {
    cloud.usableHere = true;
    cloud.prompt.mockRejectedValue(
      Object.assign(new Error("dismissed"), { name: "NotAllowedError" }),
    );
    await addWithPassword({ ok: true, via: "here", challenge_id: "c1", options: {} });
    fireEvent.click(await screen.findByRole("button", { name: "Try again" }));
    await waitFor(() => expect(cloud.prompt).toHaveBeenCalledTimes(2));
    const starts = cloud.accountSecurity.mock.calls.filter(([a]) => a === "passkey_add_start");
    expect(starts).toEqual([
      ["passkey_add_start", { via: "here", password: "pw" }],
      ["passkey_add_start", { via: "here", password: "pw" }],
    ]);
    expect(screen.queryByLabelText("YOUR PASSWORD")).toBeNull();
  });

  it("refuses a hand-off address that is not the passkey page", async () => {
    cloud.accountSecurity.mockImplementation(async (action: string) =>
      action === "passkey_add_start"
        ? { ok: true, via: "browser", url: "https://evil.example/passkey.html#h=00" }
        : methods(),
    );
    render(<Panel staff={false} />);
    await screen.findByText("Passkey");
    press("Add a passkey");
    await screen.findByText(PAGE_NOT_OPENED_TEXT);
    expect(cloud.openExternalUrl).not.toHaveBeenCalled();
  });

  it("shows only the load failure, and nothing for an account without passkeys", async () => {
    cloud.accountSecurity.mockRejectedValueOnce(new Error("offline"));
    render(<Panel staff={false} />);
    await screen.findByText(METHODS_FAILED_TEXT);
    cleanup();
    cloud.accountSecurity.mockRejectedValueOnce(
      new AccountApiError("No profile yet.", "no-profile", 403, {}),
    );
    render(<Panel staff={false} />);
    await screen.findByText("No profile yet.");
    cleanup();
    cloud.accountSecurity.mockResolvedValueOnce(methods({ passwordless: false }));
    render(<Panel staff={false} />);
    await waitFor(() => expect(cloud.accountSecurity).toHaveBeenCalledTimes(3));
    expect(screen.queryByTestId("passkeys-panel")).toBeNull();
  });

  it("withholds adding and removing during a staff visit", async () => {
    cloud.accountSecurity.mockResolvedValue(methods());
    render(<Panel staff />);
    await screen.findByText("Only the owner can add or remove a passkey.");
    expect(screen.queryByRole("button", { name: "Add a passkey" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Remove" })).toBeNull();
  });
});
