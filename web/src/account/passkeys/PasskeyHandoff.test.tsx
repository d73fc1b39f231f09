import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode, useEffect, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AccountApiError } from "../accountApi";
import { PasskeyHandoff, type HandoffPurpose } from "./PasskeyHandoff";
import { HANDOFF_EXPIRED_TEXT, HANDOFF_FAILED_TEXT, HANDOFF_RAN_OUT_TEXT } from "./handoffRules";

const accountSignIn = vi.hoisted(() => vi.fn());
vi.mock("../accountApi", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../accountApi")>()),
  accountSignIn,
}));

const start = {
  url: "http://localhost:47820/passkey.html#h=0123456789abcdef0123456789abcdef",
  handoff_id: "h1",
  secret: "s1",
  number: 7,
  expires_in_s: 300,
};

type Reply = Record<string, unknown> | Error | (() => Promise<Record<string, unknown>>);
let polls: Reply[] = [];

function answerPolls(...replies: Reply[]) {
  polls = replies;
  accountSignIn.mockImplementation(async (action: string) => {
    if (action !== "handoff_poll") return {};
    const reply = polls.length > 1 ? polls.shift()! : polls[0];
    if (reply instanceof Error) throw reply;
    return typeof reply === "function" ? reply() : reply;
  });
}

const apiError = (status: number, error = "", code = "", data: Record<string, unknown> = {}) =>
  new AccountApiError(error || "failed", code, status, { error, code, ...data });

function mount(purpose: HandoffPurpose = "sign_in", record = start) {
  const props = { onCancel: vi.fn(), onDone: vi.fn(), onEnded: vi.fn() };
  render(<PasskeyHandoff start={record} purpose={purpose} {...props} />);
  return props;
}

const pollCalls = () => accountSignIn.mock.calls.filter(([a]) => a === "handoff_poll").length;
// One second per step: React re-arms the countdown's timer only after each update commits.
async function advance(ms: number) {
  for (let done = 0; done < ms; done += 1_000) {
    await act(() => vi.advanceTimersByTimeAsync(Math.min(1_000, ms - done)));
  }
}

beforeEach(() => {
  vi.useFakeTimers();
  accountSignIn.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("PasskeyHandoff", () => {
  it.each([
    [7, "07", "The number is 0 7"],
    [42, "42", "The number is 4 2"],
    [123, "12", "The number is 1 2"],
  ])("shows %i as %s", (number, digits, label) => {
    answerPolls({ state: "waiting" });
    mount("sign_in", { ...start, number });
    expect(screen.getByLabelText(label).textContent).toBe(digits);
  });

  it("names the opened host and the authenticator by purpose", () => {
    answerPolls({ state: "waiting" });
    mount("add");
    expect(screen.getByText(/Your browser opened localhost:47820\./).textContent).toMatch(
      /confirm it's you with Windows Hello, Touch ID or your phone\.$/,
    );
  });

  it("polls every 2 s and on focus, reading waiting then open and resetting the countdown", async () => {
    answerPolls({ state: "waiting", expires_in_s: 290 }, { state: "open", expires_in_s: 250 });
    mount();
    expect(screen.getByTestId("handoff-status").textContent).toBe(
      "Waiting for your browser · 5:00",
    );
    await advance(2_000);
    // Reset to 290 s, give or take the countdown's own tick at the same moment.
    expect(screen.getByTestId("handoff-status").textContent).toMatch(
      /^Waiting for your browser · 4:(50|49)$/,
    );
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(pollCalls()).toBe(2);
    expect(screen.getByTestId("handoff-status").textContent).toBe("Your browser has it · 4:10");
  });

  it("keeps polling every 2 s while its owner redraws each second with new callbacks", async () => {
    answerPolls({ state: "waiting" });
    const onDone = vi.fn();
    function Owner() {
      const [, setTick] = useState(0);
      useEffect(() => {
        const timer = setInterval(() => setTick((t) => t + 1), 1_000);
        return () => clearInterval(timer);
      }, []);
      return (
        <PasskeyHandoff
          start={start}
          purpose="add"
          onCancel={() => undefined}
          onDone={(answer) => onDone(answer)}
          onEnded={() => undefined}
        />
      );
    }
    render(<Owner />);
    await advance(6_000);
    expect(pollCalls()).toBe(3);
    answerPolls({ state: "done", purpose: "add" });
    await advance(2_000);
    expect(onDone).toHaveBeenCalledWith({ state: "done", purpose: "add" });
  });

  it("counts from 300 s when the start record names no time", () => {
    answerPolls({ state: "waiting" });
    mount("sign_in", { ...start, expires_in_s: undefined } as unknown as typeof start);
    expect(screen.getByTestId("handoff-status").textContent).toMatch(/· 5:00$/);
  });

  it("never runs two polls at once", async () => {
    answerPolls(() => new Promise(() => undefined));
    mount();
    await advance(10_000);
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(pollCalls()).toBe(1);
  });

  it("ends when the number was typed wrong too often, and polls no more", async () => {
    answerPolls({ state: "failed" });
    const props = mount();
    await advance(2_000);
    expect(props.onEnded).toHaveBeenCalledWith(HANDOFF_FAILED_TEXT);
    await advance(6_000);
    expect(pollCalls()).toBe(1);
  });

  it("hands a finished answer to onDone", async () => {
    const done = { state: "done", purpose: "sign_in", token: "t", email: "a@b.c" };
    answerPolls(done);
    const props = mount();
    await advance(2_000);
    expect(props.onDone).toHaveBeenCalledWith(done);
    expect(screen.getByText("Passkey confirmed. Signing you in…")).toBeTruthy();
    expect(props.onEnded).not.toHaveBeenCalled();
  });

  it("ends with the finish's failure", async () => {
    answerPolls({ state: "done", purpose: "sign_in", token: "t" });
    const props = mount();
    props.onDone.mockRejectedValue(new Error("That account is disabled."));
    await advance(2_000);
    expect(props.onEnded).toHaveBeenCalledWith("That account is disabled.");
  });

  it.each([
    [apiError(404, "That request is gone."), "That request is gone."],
    [apiError(410), HANDOFF_RAN_OUT_TEXT],
  ])("a %s ends it", async (failure, sentence) => {
    answerPolls(failure);
    const props = mount();
    await advance(2_000);
    expect(props.onEnded).toHaveBeenCalledWith(sentence);
  });

  it.each([[apiError(429)], [apiError(503)], [apiError(0)], [new Error("offline")]])(
    "%s waits for the next poll",
    async (failure) => {
      answerPolls(failure, { state: "open" });
      const props = mount();
      await advance(4_000);
      expect(props.onEnded).not.toHaveBeenCalled();
      expect(screen.getByTestId("handoff-status").textContent).toMatch(/^Your browser has it/);
    },
  );

  it("ends at 0 even while the browser has the page open", async () => {
    answerPolls({ state: "open" });
    const props = mount("sign_in", { ...start, expires_in_s: 5 });
    await advance(2_000);
    expect(screen.getByTestId("handoff-status").textContent).toBe("Your browser has it · 0:03");
    expect(props.onEnded).not.toHaveBeenCalled();
    await advance(3_000);
    expect(props.onEnded).toHaveBeenCalledWith(HANDOFF_EXPIRED_TEXT);
  });

  it("cancels on the cloud and returns", async () => {
    answerPolls({ state: "waiting" });
    const props = mount();
    fireEvent.click(screen.getByText("Cancel"));
    expect(accountSignIn).toHaveBeenCalledWith("handoff_cancel", {
      handoff_id: "h1",
      secret: "s1",
    });
    expect(props.onCancel).toHaveBeenCalled();
    await advance(4_000);
    expect(pollCalls()).toBe(0);
  });

  describe("taken away before it ended", () => {
    const cancels = () => accountSignIn.mock.calls.filter(([a]) => a === "handoff_cancel");

    it("closes the request on the cloud, and not when strict mode only tries its effects", async () => {
      answerPolls({ state: "waiting" });
      const props = { onCancel: vi.fn(), onDone: vi.fn(), onEnded: vi.fn() };
      const view = render(
        <StrictMode>
          <PasskeyHandoff start={start} purpose="add" {...props} />
        </StrictMode>,
      );
      await act(async () => {});
      expect(cancels()).toEqual([]);
      view.unmount();
      await act(async () => {});
      expect(cancels()).toEqual([["handoff_cancel", { handoff_id: "h1", secret: "s1" }]]);
    });

    it.each([
      ["after Cancel", 1, () => fireEvent.click(screen.getByText("Cancel"))],
      ["after it failed", 0, () => advance(2_000)],
    ])("%s it is not closed again", async (_, sent, step) => {
      answerPolls({ state: "failed" });
      const view = render(
        <PasskeyHandoff
          start={start}
          purpose="add"
          onCancel={vi.fn()}
          onDone={vi.fn()}
          onEnded={vi.fn()}
        />,
      );
      await step();
      view.unmount();
      await act(async () => {});
      expect(cancels()).toHaveLength(sent);
    });
  });

  describe("confirmation", () => {
    async function confirmView() {
      answerPolls({ state: "confirm" });
      const props = mount();
      await advance(2_000);
      expect(screen.getByText(/One more step\./)).toBeTruthy();
      return props;
    }
    const typeCode = (code: string) =>
      act(async () => {
        fireEvent.paste(screen.getByLabelText("Digit 1 of 6"), {
          clipboardData: { getData: () => code },
        });
      });

    it("empties the boxes on a mismatch and tells the tries left", async () => {
      await confirmView();
      const mismatch = apiError(400, "That code doesn't match.", "confirm_mismatch", {
        tries_left: 2,
      });
      accountSignIn.mockImplementation(async (action: string) => {
        if (action === "handoff_confirm") throw mismatch;
        return { state: "confirm" };
      });
      await typeCode("123456");
      expect(accountSignIn).toHaveBeenCalledWith("handoff_confirm", {
        handoff_id: "h1",
        secret: "s1",
        code: "123456",
      });
      expect(screen.getByRole("alert").textContent).toMatch(
        /That code doesn't match\. 2 tries left\.$/,
      );
      expect((screen.getByLabelText("Digit 1 of 6") as HTMLInputElement).value).toBe("");
    });

    it("finishes with the confirmed answer", async () => {
      const props = await confirmView();
      const done = { purpose: "sign_in", token: "t", email: "a@b.c" };
      accountSignIn.mockImplementation(async (action: string) =>
        action === "handoff_confirm" ? done : { state: "confirm" },
      );
      await typeCode("654321");
      expect(props.onDone).toHaveBeenCalledWith(done);
    });

    it("ends on a gone request but keeps the view on a server fault", async () => {
      const props = await confirmView();
      accountSignIn.mockImplementation(async (action: string) => {
        if (action === "handoff_confirm") throw apiError(503);
        return { state: "confirm" };
      });
      await typeCode("111111");
      expect(props.onEnded).not.toHaveBeenCalled();
      expect(screen.getByRole("alert").textContent).toMatch(/failed$/);
      accountSignIn.mockImplementation(async (action: string) => {
        if (action === "handoff_confirm") throw apiError(410, "It ran out.");
        return { state: "confirm" };
      });
      await typeCode("222222");
      expect(props.onEnded).toHaveBeenCalledWith("It ran out.");
    });
  });
});
