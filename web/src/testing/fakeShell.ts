import { vi } from "vitest";

type Handler = (event: { event: string; payload: unknown }) => void;

/**
 * Installs a stand-in for the shell's bridge object. `answers` maps a command to
 * its result, or to a function of the arguments; a thrown value is the refusal.
 */
export function installFakeShell(answers: Record<string, unknown> = {}) {
  const handlers = new Map<string, Set<Handler>>();
  const invoke = vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
    if (!(command in answers)) throw `Command ${command} not allowed.`;
    const answer = answers[command];
    return typeof answer === "function"
      ? (answer as (a: Record<string, unknown>) => unknown)(args)
      : answer;
  });
  const listen = vi.fn(async (event: string, handler: Handler) => {
    const set = handlers.get(event) ?? new Set<Handler>();
    set.add(handler);
    handlers.set(event, set);
    return () => set.delete(handler);
  });
  window.__ZUVO_SHELL__ = { invoke, listen };
  const emit = (event: string, payload: unknown) =>
    handlers.get(event)?.forEach((h) => h({ event, payload }));
  const commands = () => invoke.mock.calls.map(([command]) => command);
  return { invoke, listen, emit, commands, answers };
}

export function removeFakeShell(): void {
  delete window.__ZUVO_SHELL__;
}

export function setUserAgent(agent: string): void {
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(agent);
}

export const AGENTS = {
  mac: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko)",
  windows: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15 (KHTML, like Gecko)",
  linux: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)",
};

/** Catches browser downloads: each clicked link's address and name; object URLs are fakes. */
export function captureDownloads(address = "blob:zuvo/1"): { href: string; download: string }[] {
  const clicked: { href: string; download: string }[] = [];
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
    this: HTMLAnchorElement,
  ) {
    clicked.push({ href: this.href, download: this.download });
  });
  URL.createObjectURL = vi.fn(() => address);
  URL.revokeObjectURL = vi.fn();
  return clicked;
}
