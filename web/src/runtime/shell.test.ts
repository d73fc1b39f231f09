import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, isDesktopShell, listen } from "./shell";

afterEach(() => {
  delete window.__ZUVO_SHELL__;
});

function installBridge() {
  const handlers = new Map<string, (e: { event: string; payload: unknown }) => void>();
  const bridge = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      if (command === "plugin:window|set_title")
        throw "Command plugin:window|set_title is not allowed.";
      return { command, args };
    }),
    listen: vi.fn(
      async (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
        handlers.set(event, handler);
        return () => handlers.delete(event);
      },
    ),
  };
  window.__ZUVO_SHELL__ = bridge;
  return { bridge, handlers };
}

describe("isDesktopShell", () => {
  it("follows only the presence of the bridge object", () => {
    expect(isDesktopShell()).toBe(false);
    installBridge();
    expect(isDesktopShell()).toBe(true);
  });
});

describe("invoke", () => {
  it("forwards the command and its arguments and answers the result", async () => {
    const { bridge } = installBridge();
    await expect(invoke("plugin:window|is_visible", { label: "main" })).resolves.toEqual({
      command: "plugin:window|is_visible",
      args: { label: "main" },
    });
    await invoke("plugin:window|minimize");
    expect(bridge.invoke).toHaveBeenLastCalledWith("plugin:window|minimize", {});
  });

  it("passes the command's refusal on", async () => {
    installBridge();
    await expect(invoke("plugin:window|set_title", {})).rejects.toBe(
      "Command plugin:window|set_title is not allowed.",
    );
  });

  it("rejects outside the shell without touching anything", async () => {
    await expect(invoke("plugin:window|minimize")).rejects.toThrow("not available");
    await expect(listen("menu", () => {})).rejects.toThrow("not available");
  });
});

describe("listen", () => {
  it("delivers events until unlistened", async () => {
    const { handlers } = installBridge();
    const seen: number[] = [];
    const stop = await listen<number>("tick", (e) => seen.push(e.payload));
    handlers.get("tick")?.({ event: "tick", payload: 1 });
    stop();
    expect(handlers.has("tick")).toBe(false);
    expect(seen).toEqual([1]);
  });
});
