// The X server's side of the shell's window, through xdotool: real key presses
// (XTEST) reach GTK's accelerators, which WebDriver's key actions never do.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

const exec = promisify(execFile);

async function xdotool(...args) {
  try {
    return (await exec("xdotool", args)).stdout.trim();
  } catch (e) {
    // xdotool search answers 1 when no window matches.
    if (e.code === 1 && args[0] === "search") return "";
    throw e;
  }
}

/** The ids of the mapped (or, with `visible` false, all) top-level windows with exactly this title. */
export async function windowsTitled(title, { visible = true } = {}) {
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`;
  const found = await xdotool("search", ...(visible ? ["--onlyvisible"] : []), "--name", pattern);
  return found ? found.split("\n") : [];
}

/** The process that owns the window. */
export async function windowPid(window) {
  return Number(await xdotool("getwindowpid", window));
}

/** Gives the window the keyboard focus and presses `keys` ("ctrl+comma") on the real keyboard. */
export async function pressKeys(window, keys) {
  await xdotool("windowfocus", "--sync", window);
  await xdotool("key", "--clearmodifiers", keys);
}
