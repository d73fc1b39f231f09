import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PageStateContext } from "../../workspace/viewModel/types";
import { settingsPage } from "./settingsRegion";

function pageState(resetWorkspaceViews: () => boolean = () => true) {
  const pushToast = vi.fn();
  const ctx = {
    actions: { pushToast },
    ui: { resetWorkspaceViews },
  } as unknown as PageStateContext;
  const hook = renderHook(() => settingsPage.useState(ctx));
  return { hook, pushToast };
}

function stubClipboard(writeText: (text: string) => Promise<void>) {
  vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("the Settings page's own state", () => {
  it("reads Copied for the copied item for two seconds", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    stubClipboard(writeText);
    const { hook } = pageState();
    await act(async () => hook.result.current.onCopy("factory", "F-100"));
    expect(writeText).toHaveBeenCalledWith("F-100");
    expect(hook.result.current.copiedKey).toBe("factory");
    act(() => vi.advanceTimersByTime(2_000));
    expect(hook.result.current.copiedKey).toBeNull();
  });

  it("leaves Copy as it was when the clipboard refuses", async () => {
    stubClipboard(async () => {
      throw new Error("denied");
    });
    const { hook } = pageState();
    await act(async () => hook.result.current.onCopy("factory", "F-100"));
    expect(hook.result.current.copiedKey).toBeNull();
  });

  it.each([
    { cleared: true, kind: "info", title: "Workspace views reset" },
    { cleared: false, kind: "error", title: "Views reset for this visit" },
  ])("resets the views and says so (storage cleared: $cleared)", ({ cleared, kind, title }) => {
    const reset = vi.fn(() => cleared);
    const { hook, pushToast } = pageState(reset);
    act(() => hook.result.current.onResetWorkspaceViews());
    expect(reset).toHaveBeenCalledOnce();
    expect(pushToast).toHaveBeenCalledWith(expect.objectContaining({ kind, title }));
  });
});
