// What a failed desktop suite leaves behind: the logs its driver and shell write into the
// suite's folder (desktop_session prints them when the suite fails), the folder a crashed
// process's core file lands in, and which of the shell's processes are left when WebDriver
// loses the session.
import { mkdtempSync, openSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";

let work = process.env.ZUVO_E2E_WORK;
// desktop_session's folder for this suite; a run outside it gets a folder of its own.
const workFolder = () => (work ??= mkdtempSync(join(tmpdir(), "zuvo-desktop-")));

/** The current folder for the shell's processes: desktop_session allows their cores there. */
export const coreFolder = () => process.env.ZUVO_E2E_CORES ?? workFolder();

/** Standard streams for a child whose output and errors go to this log of the suite's folder. */
export function logTo(name) {
  const fd = openSync(join(workFolder(), name), "a");
  return ["ignore", fd, fd];
}

/** Every process, by id: its parent, its state and its program's name. */
function processTable() {
  const table = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The short name sits in parentheses and may hold spaces; the state and parent follow.
      const close = stat.lastIndexOf(")");
      const [state, parent] = stat.slice(close + 2).split(" ");
      const program = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0")[0];
      table.set(Number(entry), {
        name: program ? basename(program) : stat.slice(stat.indexOf("(") + 1, close),
        state,
        parent: Number(parent),
      });
    } catch {
      // Gone between the listing and the reads.
    }
  }
  return table;
}

function descendants(table, rootPid) {
  const found = [];
  const walk = (pid) => {
    for (const [child, facts] of table)
      if (facts.parent === pid) {
        found.push({ ...facts, pid: child });
        walk(child);
      }
  };
  walk(rootPid);
  return found;
}

/** The ids of the live WebKit web processes under `rootPid`, however deep (a sandbox may sit between). */
export const liveWebProcessesUnder = (rootPid) =>
  descendants(processTable(), rootPid)
    .filter((p) => p.name === "WebKitWebProcess" && p.state !== "Z")
    .map((p) => p.pid);

/**
 * Which of the processes under `rootPid` (the driver that started the shell, or the shell
 * itself) are alive: "WebKitWebDriver 810 alive; under it: zuvo-vizedov-arozov 812 alive,
 * WebKitWebProcess 830 exited (not yet reaped) (no live web process)".
 */
export function processesUnder(rootPid) {
  const table = processTable();
  const root = table.get(rootPid);
  if (!root) return `process ${rootPid} and all under it are gone`;
  const found = descendants(table, rootPid);
  const line = (p) => `${p.name} ${p.pid} ${p.state === "Z" ? "exited (not yet reaped)" : "alive"}`;
  const web = found.some((p) => p.name === "WebKitWebProcess" && p.state !== "Z");
  return `${line({ ...root, pid: rootPid })}; under it: ${found.map(line).join(", ") || "nothing"}${
    web ? "" : " (no live web process)"
  }`;
}
