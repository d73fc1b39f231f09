// What the desktop benchmarks read of the shell's web processes: their memory and processor
// time from /proc, and what the page draws when nothing is asked of it.
import { readFileSync } from "node:fs";
import { liveWebProcessesUnder } from "../e2e/desktop/evidence.mjs";

/**
 * The web processes under `rootPid` (the page, its workers and canvases): how many, their
 * resident memory in MiB and the processor time they have used, in seconds.
 */
export function webProcesses(rootPid) {
  let count = 0;
  let kib = 0;
  let ticks = 0;
  for (const pid of liveWebProcessesUnder(rootPid)) {
    try {
      // The command name may hold spaces; the fields after its closing parenthesis do not.
      const stat = readFileSync(`/proc/${pid}/stat`, "latin1");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      kib += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "latin1"))?.[1] ?? 0);
      // utime and stime, in the kernel's clock ticks (100 a second on Linux).
      ticks += Number(fields[11]) + Number(fields[12]);
      count += 1;
    } catch {
      // The process ended while it was read.
    }
  }
  return { count, mib: kib / 1024, cpuSeconds: ticks / 100 };
}

/**
 * The page's frame intervals over two seconds with nothing asked of it, and the animations then
 * running, to tell a busy page from a slow draw.
 */
export const idleFrames = (session) =>
  session.run(`const done = arguments[0];
    const gaps = [];
    let last = performance.now();
    const end = last + 2000;
    const frame = (now) => {
      gaps.push(now - last);
      last = now;
      if (now < end) requestAnimationFrame(frame);
      else
        done({
          gaps,
          running: document.getAnimations().filter((a) => a.playState === "running").map((a) => a.animationName ?? a.constructor.name),
        });
    };
    requestAnimationFrame(frame);`);
