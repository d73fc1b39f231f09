// The one door to the desktop shell: the bridge object its user script defines
// at document start. Its presence is the only sign that the page runs inside
// the shell; nothing else (user agent, protocol) is trusted for that.

export type ShellArgs = Record<string, unknown>;
export type Unlisten = () => void;

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

interface ShellBridge {
  invoke(command: string, args?: ShellArgs): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent<unknown>) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __ZUVO_SHELL__?: ShellBridge;
  }
}

function bridge(): ShellBridge | undefined {
  if (typeof window === "undefined") return undefined;
  return window.__ZUVO_SHELL__;
}

export function isDesktopShell(): boolean {
  return bridge() != null;
}

/** Calls a native command; rejects with the command's error sentence, or when there is no shell. */
export async function invoke<T>(command: string, args: ShellArgs = {}): Promise<T> {
  const shell = bridge();
  if (!shell) throw new Error("The desktop app is not available here.");
  return (await shell.invoke(command, args)) as T;
}

// The bridge's own refusals; any other rejection is the command's failure.
const UNAVAILABLE_COMMAND = /^The command \S+ (?:was not found|is not allowed for this page)\.$/;

/** Whether `invoke` was refused because this shell has no such command for the page. */
export function isUnavailableCommand(error: unknown): boolean {
  return typeof error === "string" && UNAVAILABLE_COMMAND.test(error);
}

/** Listens to an event from native code; resolves to the function that stops listening. */
export async function listen<T>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
): Promise<Unlisten> {
  const shell = bridge();
  if (!shell) throw new Error("The desktop app is not available here.");
  return shell.listen(event, handler as (event: ShellEvent<unknown>) => void);
}
