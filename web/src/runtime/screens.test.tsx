import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppErrorBoundary } from "./AppErrorBoundary";
import { CoverableFrame } from "./CoverableFrame";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { clearErrorLog, errorLogEntries } from "./errorLog";
import {
  lazyScreen,
  probePageReachable,
  RELOADED_AT_KEY,
  ScreenLoadError,
  withReloadGuard,
  type ReloadGuardEnvironment,
} from "./lazyScreen";

beforeEach(() => {
  sessionStorage.clear();
  clearErrorLog();
  document.body.innerHTML = "";
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function Boom({ message }: { message: string }): never {
  throw new Error(message);
}

describe("AppErrorBoundary", () => {
  it("replaces a crashed screen, logs it and shows the message as text", () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    const { container } = render(
      <AppErrorBoundary>
        <Boom message={'<img src="x" onerror="alert(1)">'} />
      </AppErrorBoundary>,
    );
    expect(screen.getByRole("heading").textContent).toBe("Zuvo Vizedov Arozov needs to restart");
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("pre")?.textContent).toContain(
      'Error: <img src="x" onerror="alert(1)">',
    );
    expect(errorLogEntries().map((entry) => entry.where)).toEqual(["Screen crashed"]);
    expect(consoleError).toHaveBeenCalledWith("[Zuvo Vizedov Arozov] crashed:", expect.any(Error));
    expect(screen.queryByText("Close the window")).toBeNull();
  });

  it("restarts, offers closing only in the shell, and copies the details", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const restart = vi.fn();
    const close = vi.fn();
    const writeText = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    render(
      <AppErrorBoundary onRestart={restart} onCloseWindow={close}>
        <Boom message="broken" />
      </AppErrorBoundary>,
    );
    fireEvent.click(screen.getByText("Restart the app"));
    fireEvent.click(screen.getByText("Close the window"));
    await act(async () => fireEvent.click(screen.getByText("Copy the details")));
    expect(restart).toHaveBeenCalledOnce();
    expect(close).toHaveBeenCalledOnce();
    expect(writeText.mock.calls[0][0]).toMatch(/^Error: broken\n/);
    expect(screen.getByText("Copied")).toBeTruthy();
  });

  it("offers closing the window inside the desktop shell", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const shell = installFakeShell({ "plugin:window|close": null });
    try {
      render(
        <AppErrorBoundary>
          <Boom message="broken" />
        </AppErrorBoundary>,
      );
      await act(async () => fireEvent.click(screen.getByText("Close the window")));
      expect(shell.commands()).toContain("plugin:window|close");
    } finally {
      removeFakeShell();
    }
  });

  it.each([
    ["no clipboard", undefined],
    ["a refused copy", { writeText: () => Promise.reject(new Error("denied")) }],
  ])("asks to select the text with %s", async (_name, clipboard) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.stubGlobal("navigator", { ...navigator, clipboard });
    render(
      <AppErrorBoundary>
        <Boom message="broken" />
      </AppErrorBoundary>,
    );
    await act(async () => fireEvent.click(screen.getByText("Copy the details")));
    expect(screen.getByText("Select the text below instead")).toBeTruthy();
  });
});

function guardEnvironment(
  overrides: Partial<ReloadGuardEnvironment> = {},
): ReloadGuardEnvironment & { reload: ReturnType<typeof vi.fn> } {
  return {
    isOnline: () => true,
    now: () => Date.now(),
    probe: async () => true,
    reload: vi.fn(),
    ...overrides,
  } as never;
}
const failingLoad = () =>
  Promise.reject(new TypeError("Failed to fetch dynamically imported module"));

async function reasonOf(promise: Promise<unknown>): Promise<string> {
  try {
    await promise;
    return "settled";
  } catch (error) {
    return error instanceof ScreenLoadError ? error.reason : "other";
  }
}

describe("withReloadGuard", () => {
  it("answers a successful load", async () => {
    await expect(withReloadGuard(async () => "screen", guardEnvironment())).resolves.toBe("screen");
  });

  it.each([
    ["offline", guardEnvironment({ isOnline: () => false }), "offline"],
    ["page not answering", guardEnvironment({ probe: async () => false }), "no-answer"],
  ])("fails with the reason for %s", async (_name, env, reason) => {
    expect(await reasonOf(withReloadGuard(failingLoad, env))).toBe(reason);
    expect(env.reload).not.toHaveBeenCalled();
  });

  it("reports offline when the browser went offline during the probe", async () => {
    let online = true;
    const env = guardEnvironment({
      isOnline: () => online,
      probe: async () => ((online = false), false),
    });
    expect(await reasonOf(withReloadGuard(failingLoad, env))).toBe("offline");
  });

  it("reloads at most once a minute", async () => {
    vi.useFakeTimers({ now: Date.UTC(2026, 1, 5, 9) });
    const env = guardEnvironment();
    const first = withReloadGuard(failingLoad, env);
    let settled = false;
    first.then(
      () => (settled = true),
      () => (settled = true),
    );
    await vi.advanceTimersByTimeAsync(10);
    expect(env.reload).toHaveBeenCalledOnce();
    expect(settled).toBe(false);
    expect(sessionStorage.getItem(RELOADED_AT_KEY)).toBe(String(Date.UTC(2026, 1, 5, 9)));

    vi.advanceTimersByTime(59_000);
    expect(await reasonOf(withReloadGuard(failingLoad, env))).toBe("failed");
    expect(env.reload).toHaveBeenCalledOnce();

    vi.advanceTimersByTime(1_000);
    void withReloadGuard(failingLoad, env);
    await vi.advanceTimersByTimeAsync(10);
    expect(env.reload).toHaveBeenCalledTimes(2);
  });

  it("counts an unreadable session stamp as a recent reload", async () => {
    const refusing = {
      getItem: () => {
        throw new Error("no");
      },
      setItem: () => {},
      removeItem: () => {},
    };
    vi.stubGlobal("sessionStorage", refusing);
    const env = guardEnvironment();
    expect(await reasonOf(withReloadGuard(failingLoad, env))).toBe("failed");
    expect(env.reload).not.toHaveBeenCalled();
  });
});

describe("probePageReachable", () => {
  it("asks the page's address with HEAD, bypassing the cache", async () => {
    const fetchPage = vi.fn().mockResolvedValue({ ok: true });
    expect(await probePageReachable("http://app.test/index.html", fetchPage)).toBe(true);
    expect(fetchPage).toHaveBeenCalledWith(
      "http://app.test/index.html",
      expect.objectContaining({ method: "HEAD", cache: "no-store" }),
    );
    expect(
      await probePageReachable("http://app.test/", vi.fn().mockResolvedValue({ ok: false })),
    ).toBe(false);
  });

  it("gives up after 5 seconds", async () => {
    vi.useFakeTimers();
    const fetchPage = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) =>
          init.signal?.addEventListener("abort", () => reject(new Error("aborted"))),
        ),
    );
    const answer = probePageReachable("http://app.test/", fetchPage as unknown as typeof fetch);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(await answer).toBe(false);
  });
});

describe("lazyScreen", () => {
  function Hello({ name }: { name: string }) {
    return <p>Hello {name}</p>;
  }

  it("shows the offline notice at once and opens by itself when the connection is back", async () => {
    let online = false;
    const loader = vi.fn(async () => {
      if (!online) throw new TypeError("Failed to fetch");
      return Hello;
    });
    const Screen = lazyScreen(loader, guardEnvironment({ isOnline: () => online }));
    render(<Screen name="floor" />);
    const notice = await screen.findByRole("alert");
    expect(notice.textContent).toContain("This screen could not open");
    expect(notice.textContent).toContain(
      "You are offline. It opens by itself when the connection is back.",
    );
    expect(notice.parentElement?.className).toBe("zuvo-load-failed");
    expect(errorLogEntries()).toEqual([
      expect.objectContaining({
        where: "Screen could not open",
        message: "TypeError: Failed to fetch",
      }),
    ]);

    online = true;
    await act(async () => window.dispatchEvent(new Event("online")));
    expect(await screen.findByText("Hello floor")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(loader).toHaveBeenCalledTimes(2);
  });

  it("shows the retry text right after an automatic reload, and Try again loads afresh", async () => {
    sessionStorage.setItem(RELOADED_AT_KEY, String(Date.now()));
    let attempts = 0;
    const Screen = lazyScreen(async () => {
      attempts += 1;
      if (attempts === 1) throw new TypeError("Failed to fetch");
      return Hello;
    }, guardEnvironment());
    render(<Screen name="history" />);
    expect((await screen.findByRole("alert")).textContent).toContain(
      "Check the connection, then try again.",
    );
    await act(async () => fireEvent.click(screen.getByText("Try again")));
    expect(await screen.findByText("Hello history")).toBeTruthy();
  });

  it("starts a fresh load when a failed screen is opened again", async () => {
    let attempts = 0;
    const Screen = lazyScreen(
      async () => {
        attempts += 1;
        if (attempts === 1) throw new TypeError("Failed to fetch");
        return Hello;
      },
      guardEnvironment({ isOnline: () => false }),
    );
    const first = render(<Screen name="a" />);
    await screen.findByRole("alert");
    first.unmount();
    render(<Screen name="b" />);
    expect(await screen.findByText("Hello b")).toBeTruthy();
  });

  it("passes a crash of the loaded screen on to the crash screen", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const Screen = lazyScreen(async () => Boom, guardEnvironment());
    render(
      <AppErrorBoundary>
        <Screen message="render fault" />
      </AppErrorBoundary>,
    );
    expect(await screen.findByText("Zuvo Vizedov Arozov needs to restart")).toBeTruthy();
  });
});

describe("CoverableFrame", () => {
  it("makes the workspace inert while covered", () => {
    const { container, rerender } = render(
      <CoverableFrame covered={false}>content</CoverableFrame>,
    );
    const outer = container.querySelector(".zuvo-fit");
    expect(outer?.firstElementChild?.className).toBe("zuvo-fit-stage");
    expect(outer?.hasAttribute("inert")).toBe(false);
    rerender(<CoverableFrame covered>content</CoverableFrame>);
    expect(outer?.hasAttribute("inert")).toBe(true);
    rerender(<CoverableFrame covered={false}>content</CoverableFrame>);
    expect(outer?.hasAttribute("inert")).toBe(false);
  });
});
