import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  FAULT_GUARD_MS,
  REMIND_MS,
  useAppUpdater,
  type AppUpdaterInput,
  type UpdaterDeps,
} from "./useAppUpdater";
import type {
  CheckResult,
  DownloadReceiver,
  DownloadResult,
  InstallResult,
} from "./updaterService";

const offer = (version: string, notes = "Faster charts. More."): CheckResult => ({
  status: "update",
  update: { version, notes, downloadUrl: null },
});

function fakeDeps() {
  let receiver: DownloadReceiver | null = null;
  let endDownload: ((result: DownloadResult) => void) | null = null;
  const deps = {
    service: {
      checkForAppUpdate: vi.fn(async (): Promise<CheckResult> => offer("1.0.7")),
      downloadAppUpdate: vi.fn(
        (r: DownloadReceiver) =>
          new Promise<DownloadResult>((resolve) => {
            receiver = r;
            endDownload = resolve;
          }),
      ),
      installAppUpdate: vi.fn(async (): Promise<InstallResult> => ({ ok: true })),
      restart: vi.fn(async () => {}),
    },
    probe: vi.fn(async () => ({ totalBytes: null, bytesPerSecond: null })),
    notify: vi.fn(async () => true),
    setAvailable: vi.fn(),
    installsInPlace: true,
    isMac: false,
  } satisfies UpdaterDeps;
  return {
    deps,
    receiver: () => receiver!,
    endDownload: (result: DownloadResult) => endDownload!(result),
  };
}

type Props = Partial<AppUpdaterInput> & { deps: UpdaterDeps };

function mount(deps: UpdaterDeps, initial: Partial<AppUpdaterInput> = {}) {
  const onToast = vi.fn();
  const hook = renderHook(
    (props: Props) =>
      useAppUpdater({
        enabled: true,
        floor: { faultedNow: 0 },
        windowHidden: false,
        onToast,
        ...props,
      }),
    {
      initialProps: { deps, ...initial },
    },
  );
  return { ...hook, onToast };
}

const advance = (ms: number) => act(async () => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

describe("useAppUpdater", () => {
  it("offers a found update at once: the dialog opens and the tray is told", async () => {
    const fake = fakeDeps();
    const { result } = mount(fake.deps);
    await advance(0);
    expect(result.current.phase).toBe("available");
    expect(result.current.dialogOpen).toBe(true);
    expect(result.current.pillVisible).toBe(false);
    expect(result.current.notes).toBe("Faster charts. More.");
    expect(result.current.facts).toBe("Download size unknown · about a minute");
    expect(fake.deps.setAvailable).toHaveBeenCalledWith("1.0.7");
  });

  it("holds the offer back until two minutes after a fault appeared, even with the fault still there", async () => {
    const fake = fakeDeps();
    fake.deps.service.checkForAppUpdate.mockResolvedValueOnce({ status: "none" });
    const { result, rerender } = mount(fake.deps);
    await advance(0);
    rerender({ deps: fake.deps, floor: { faultedNow: 1 } });
    await advance(60_000);
    await act(async () => void result.current.checkNow());
    // a user check opens at once; an automatic one waits, so close and look at the pill
    act(() => result.current.closeDialog());
    expect(result.current.pillVisible).toBe(false);
    await advance(FAULT_GUARD_MS - 60_000 - 1000);
    expect(result.current.pillVisible).toBe(false);
    await advance(2000);
    expect(result.current.pillVisible).toBe(true);
  });

  it("opens by itself for a fault-free automatic check only after the fault guard", async () => {
    const fake = fakeDeps();
    const { result } = mount(fake.deps, { floor: { faultedNow: 2 } });
    await advance(0);
    expect(result.current.dialogOpen).toBe(false);
    expect(result.current.pillVisible).toBe(false);
    await advance(FAULT_GUARD_MS + 1000);
    expect(result.current.dialogOpen).toBe(true);
  });

  it("keeps dialog and pill away for the five minutes of remind-later, then opens the dialog", async () => {
    const fake = fakeDeps();
    const { result } = mount(fake.deps);
    await advance(0);
    act(() => result.current.remindLater());
    expect(result.current.dialogOpen).toBe(false);
    expect(result.current.pillVisible).toBe(false);
    await advance(REMIND_MS - 1000);
    expect(result.current.dialogOpen).toBe(false);
    expect(result.current.pillVisible).toBe(false);
    await advance(2000);
    expect(result.current.dialogOpen).toBe(true);
  });

  it("hides the pill for the dismissed version only; a newer one shows it and opens the dialog", async () => {
    const fake = fakeDeps();
    const { result } = mount(fake.deps);
    await advance(0);
    act(() => result.current.closeDialog());
    expect(result.current.pillVisible).toBe(true);
    act(() => result.current.dismissPill());
    expect(result.current.pillVisible).toBe(false);
    fake.deps.service.checkForAppUpdate.mockResolvedValue(offer("1.0.8"));
    await advance(900_000);
    expect(result.current.offered?.version).toBe("1.0.8");
    expect(result.current.dialogOpen).toBe(true);
    act(() => result.current.closeDialog());
    expect(result.current.pillVisible).toBe(true);
  });

  it("announces each version once by notification while the window is hidden, across restarts", async () => {
    const fake = fakeDeps();
    const first = mount(fake.deps, { windowHidden: true });
    await advance(0);
    expect(fake.deps.notify).toHaveBeenCalledWith(
      "Zuvo Vizedov Arozov 1.0.7 is ready",
      "Faster charts.",
    );
    first.unmount();
    const again = mount(fake.deps, { windowHidden: true });
    await advance(0);
    again.unmount();
    expect(fake.deps.notify).toHaveBeenCalledTimes(1);
  });

  it("eases towards 78 % without a content length and words the wait until a rate is known", async () => {
    const fake = fakeDeps();
    const { result } = mount(fake.deps);
    await advance(0);
    act(() => result.current.updateNow());
    act(() => fake.receiver().onStarted(null));
    await advance(60_000);
    expect(result.current.phase).toBe("downloading");
    expect(result.current.progress).toBeGreaterThan(0.7);
    expect(result.current.progress).toBeLessThan(0.78);
    expect(result.current.timeRemaining).toBe("Working out how long this will take");
    expect(result.current.canCancel).toBe(true);
    expect(result.current.canDismiss).toBe(false);
  });

  it("runs download, check and installation to ready, never filling in under five seconds", async () => {
    const fake = fakeDeps();
    const { result } = mount(fake.deps);
    await advance(0);
    act(() => result.current.updateNow());
    act(() => fake.receiver().onStarted(1000));
    for (let i = 0; i < 10; i += 1) {
      await advance(100);
      act(() => fake.receiver().onChunk(100));
    }
    expect(result.current.progress).toBeLessThanOrEqual(0.2);
    act(() => fake.receiver().onFinished());
    expect(result.current.phase).toBe("verifying");
    await act(async () => fake.endDownload({ status: "ok" }));
    expect(result.current.phase).toBe("installing");
    await advance(3900);
    expect(result.current.phase).toBe("installing");
    await advance(300);
    expect(result.current.phase).toBe("ready");
    expect(result.current.progress).toBe(1);
    expect(result.current.dialogOpen).toBe(true);
  });

  it("does not download again after an install failure of a downloaded version", async () => {
    const fake = fakeDeps();
    fake.deps.service.installAppUpdate.mockResolvedValueOnce({
      ok: false,
      message: "The app's folder cannot be written, so the update was not put in place.",
    });
    const { result } = mount(fake.deps);
    await advance(0);
    act(() => result.current.updateNow());
    await act(async () => fake.endDownload({ status: "ok" }));
    await advance(0);
    expect(result.current.phase).toBe("error");
    expect(result.current.error).toBe(
      "The app's folder cannot be written, so the update was not put in place.",
    );
    expect(result.current.errorAftermath).toBe(
      "The new version was not put in place. If Zuvo does not open normally, install it again from the link in Settings.",
    );
    act(() => result.current.retry());
    act(() => result.current.updateNow());
    await advance(6000);
    expect(fake.deps.service.downloadAppUpdate).toHaveBeenCalledTimes(1);
    expect(fake.deps.service.installAppUpdate).toHaveBeenCalledTimes(2);
    expect(result.current.phase).toBe("ready");
  });

  it("ends a failed download in the error view, which closing turns back into the offer", async () => {
    const fake = fakeDeps();
    const { result } = mount(fake.deps);
    await advance(0);
    act(() => result.current.updateNow());
    await act(async () => fake.endDownload({ status: "signature", message: "bad" }));
    expect(result.current.phase).toBe("error");
    expect(result.current.error).toMatch(/^The download did not arrive intact/);
    expect(result.current.errorAftermath).toBe(
      "Nothing on this computer was changed. You are still on 1.0.6.",
    );
    act(() => result.current.closeDialog());
    expect(result.current.phase).toBe("available");
  });

  it("ignores a cancelled run's late outcome", async () => {
    const fake = fakeDeps();
    const { result } = mount(fake.deps);
    await advance(0);
    act(() => result.current.updateNow());
    act(() => result.current.cancel());
    expect(result.current.phase).toBe("available");
    await act(async () => fake.endDownload({ status: "ok" }));
    await advance(6000);
    expect(result.current.phase).toBe("available");
    expect(fake.deps.service.installAppUpdate).not.toHaveBeenCalled();
  });

  it("words user checks and goes unsupported for good without a service", async () => {
    const fake = fakeDeps();
    fake.deps.service.checkForAppUpdate.mockResolvedValue({ status: "none" });
    const { result, onToast } = mount(fake.deps);
    await advance(0);
    expect(result.current.manual).toBe("idle");
    await act(async () => void result.current.checkNow());
    expect(result.current.manual).toBe("current");
    expect(onToast).toHaveBeenCalledWith({
      kind: "info",
      title: "You are up to date",
      body: "Zuvo Vizedov Arozov 1.0.6 is the newest version.",
    });
    fake.deps.service.checkForAppUpdate.mockResolvedValue({ status: "offline" });
    await act(async () => void result.current.checkNow());
    expect(result.current.manual).toBe("offline");
    fake.deps.service.checkForAppUpdate.mockResolvedValue({ status: "absent" });
    await act(async () => void result.current.checkNow());
    expect(result.current.supported).toBe(false);
  });

  it("looks again on focus only after ten minutes", async () => {
    const fake = fakeDeps();
    fake.deps.service.checkForAppUpdate.mockResolvedValue({ status: "none" });
    mount(fake.deps);
    await advance(0);
    await act(async () => void window.dispatchEvent(new Event("focus")));
    expect(fake.deps.service.checkForAppUpdate).toHaveBeenCalledTimes(1);
    await advance(600_000);
    await act(async () => void window.dispatchEvent(new Event("focus")));
    expect(fake.deps.service.checkForAppUpdate).toHaveBeenCalledTimes(2);
  });

  it("does nothing outside the shell", async () => {
    const fake = fakeDeps();
    const { result } = mount(fake.deps, { enabled: false });
    await advance(0);
    expect(fake.deps.service.checkForAppUpdate).not.toHaveBeenCalled();
    expect(result.current.supported).toBe(false);
  });
});
