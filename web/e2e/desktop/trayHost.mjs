// Drives the suites' status-notifier host (zuvo-test-tray-host): a panel's view
// of the shell's tray icon and its menu, and clicks on that menu.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

/** Starts the host; resolves once it owns the watcher name on the session bus. */
export async function startTrayHost(binary) {
  const child = spawn(binary, [], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  const events = [];
  lines.on("line", (line) => {
    const message = JSON.parse(line);
    if (message.event) events.push(message.event);
    else waiting.shift()?.(message);
  });
  const ask = (command) =>
    new Promise((resolve) => {
      waiting.push(resolve);
      child.stdin.write(command + "\n");
    });
  const seen = (event) => events.includes(event);
  for (let i = 0; i < 100 && !seen("ready"); i++) await new Promise((r) => setTimeout(r, 50));
  if (!seen("ready")) throw new Error("the tray host did not take the watcher name");
  return {
    registered: () => seen("registered"),
    /** The icon's properties; ToolTip as { title, text }. */
    item: () => ask("item"),
    /** A left click on the icon. */
    activate: () => ask("activate"),
    /** Clicks the row with this dbusmenu id, whatever its state. */
    clickId: (id) => ask(`click ${id}`),
    /** The visible top-level rows: { id, label, enabled, type }. */
    rows: async () => (await ask("menu")).rows ?? [],
    /** Clicks the row with this label. */
    click: async (label) => {
      const row = (await ask("menu")).rows?.find((r) => r.label === label);
      if (!row) throw new Error(`the tray menu has no row "${label}"`);
      return ask(`click ${row.id}`);
    },
    /** Ends the host; resolves once it has gone, and its watcher name with it. */
    stop: () =>
      new Promise((resolve) => {
        child.once("exit", resolve);
        child.kill();
      }),
  };
}
