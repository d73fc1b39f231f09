// The shell's own parts in the real app under Xvfb, with a status-notifier host on
// the session bus: started at login it stays hidden; the tray's menu as a panel
// sees it, fed by the page's two commands; tray choices and real accelerator key
// presses reach the page as "zuvo://menu" with the id as a JSON string, except
// "open" and "quit", which act in the shell; a left click on the icon shows the
// window; the tooltip follows the summary; closing hides to the tray; a second
// launch brings the window back; "quit" ends the program with code 0.
//   node shell.mjs SHELL_BINARY TRAY_HOST_BINARY
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { coreFolder, logTo } from "./evidence.mjs";
import { startTrayHost } from "./trayHost.mjs";
import { alive, checks, drivenShell, exitOf, until } from "./webdriver.mjs";
import { pressKeys, windowPid, windowsTitled } from "./x11.mjs";

const [shell, hostBinary] = process.argv.slice(2);
const PRODUCT = "Zuvo Vizedov Arozov";
const HEADING = /^Zuvo Vizedov Arozov 1\.0\.6 \u00b7 [0-9a-f]{8}$/;

const { check, finish } = checks();
let host = await startTrayHost(hostBinary);

const shown = async () => (await windowsTitled(PRODUCT)).length === 1;
const hidden = async () => (await windowsTitled(PRODUCT)).length === 0;
const labels = (rows) => rows.map((r) => (r.type === "separator" ? "---" : r.label));

const { session, stop } = await drivenShell(shell, ["--automation", "--autostart"]);
const { run, call } = session;
try {
  const visible = await call("plugin:window|is_visible");
  check(
    "started at login, the page runs but its window stays hidden",
    (await hidden()) && visible.v === false,
    JSON.stringify({ visible, mapped: await windowsTitled(PRODUCT) }),
  );
  check(
    "the tray icon registers with the status-notifier host",
    await until(host.registered),
    "no registration",
  );

  const item = await host.item();
  check(
    'the tray tooltip is the heading line and " \u2014 watching your factory", with no label',
    HEADING.test(item.Title?.replace(/ \u2014 watching your factory$/, "")) &&
      item.Title.endsWith(" \u2014 watching your factory") &&
      !item.XAyatanaLabel,
    JSON.stringify(item),
  );
  check(
    "the panel's tooltip is the tray tooltip, and the icon is not only a menu",
    item.ToolTip?.title === item.Title && item.ItemIsMenu === false && item.Menu === "/MenuBar",
    JSON.stringify(item),
  );

  // A panel loads the icon by name from the theme folder the item names.
  const png = join(item.IconThemePath ?? "", `${item.IconName}.png`);
  const image = existsSync(png) ? readFileSync(png) : Buffer.alloc(0);
  check(
    "the tray image is the compiled-in 36 by 36 PNG",
    image.length > 24 && image.readUInt32BE(16) === 36 && image.readUInt32BE(20) === 36,
    JSON.stringify(item),
  );

  const rows = await host.rows();
  const expected = [
    "",
    "Connecting to your factory\u2026",
    "---",
    "Open the dashboard",
    "Alerts",
    "Settings\u2026",
    "---",
    "Replay the walkthrough",
    "---",
    "Quit " + PRODUCT,
  ];
  check(
    "the tray menu has its rows in order, the heading and summary disabled",
    HEADING.test(rows[0]?.label) &&
      JSON.stringify(labels(rows).slice(1)) === JSON.stringify(expected.slice(1)) &&
      rows
        .filter((r) => r.type !== "separator" && !r.enabled)
        .map((r) => r.label)
        .join("|") === `${rows[0].label}|Connecting to your factory\u2026`,
    JSON.stringify(rows),
  );

  await host.click("Open the dashboard");
  check(
    '"Open the dashboard" in the tray shows the hidden window',
    await until(shown),
    "still hidden",
  );
  // A 1600 by 1000 screen leaves 1504 by 900 to the window: its 940 high default is cut to 900.
  const size = await call("plugin:window|inner_size");
  check(
    "the window was fitted to the screen",
    size.v?.width === 1480 && size.v?.height === 900,
    JSON.stringify(size),
  );
  const [window] = await windowsTitled(PRODUCT);
  const pid = await windowPid(window);

  // Every relayed choice lands here, in order.
  await run(`const done = arguments[0]; window.__menu = [];
    window.__ZUVO_SHELL__.listen("zuvo://menu", (e) => window.__menu.push(e.payload)).then(() => done(true));`);
  const relayed = async (count) => {
    await until(async () => (await run(`arguments[0](window.__menu.length)`)) >= count, 10000);
    return run(`const done = arguments[0]; done(window.__menu.splice(0));`);
  };

  // Real key presses on the window's accelerators: each relays its id, as a string.
  const keys = [
    ["ctrl+comma", "view:settings"],
    ["ctrl+9", "view:settings"],
    ["ctrl+1", "view:live"],
    ["ctrl+3", "view:alerts"],
    ["ctrl+k", "search"],
    ["shift+ctrl+f", "tv"],
    ["ctrl+equal", "zoom-in"],
    ["ctrl+minus", "zoom-out"],
    ["ctrl+0", "zoom-reset"],
    ["shift+ctrl+l", "theme"],
  ];
  for (const [combo] of keys) await pressKeys(window, combo);
  const fromKeys = await relayed(keys.length);
  check(
    'accelerator key presses reach the page as "zuvo://menu" with the item id',
    JSON.stringify(fromKeys) === JSON.stringify(keys.map(([, id]) => id)),
    JSON.stringify(fromKeys),
  );

  // The menu bar sits in the window, hidden until Alt, and is walked with the keyboard.
  const pageHeight = () => run(`arguments[0](window.innerHeight)`);
  const before = await pageHeight();
  await pressKeys(window, "Alt_L");
  const withBar = await until(async () => (await pageHeight()) < before);
  for (const key of ["F10", "Down", "Return"]) await pressKeys(window, key);
  const about = await until(async () => (await windowsTitled("About " + PRODUCT)).length === 1);
  check(
    "Alt shows the menu bar in the window and its first item opens the About panel",
    withBar && about,
    JSON.stringify({ before, after: await pageHeight(), about }),
  );
  if (about) await pressKeys((await windowsTitled("About " + PRODUCT))[0], "Escape");
  for (const key of ["F10", "Down", "Down", "Return"]) await pressKeys(window, key);
  const fromBar = await relayed(1);
  await pressKeys(window, "Alt_L");
  check(
    "a choice in the menu bar reaches the page; Alt hides the bar again",
    JSON.stringify(fromBar) === '["check-updates"]' &&
      (await until(async () => (await pageHeight()) === before)),
    JSON.stringify({ fromBar, before, after: await pageHeight() }),
  );

  // The tray's relayed rows.
  for (const label of ["Alerts", "Settings\u2026", "Replay the walkthrough"])
    await host.click(label);
  const fromTray = await relayed(3);
  check(
    'tray choices reach the page with their ids; "open" is never relayed',
    JSON.stringify(fromTray) === JSON.stringify(["view:alerts", "view:settings", "tour"]),
    JSON.stringify(fromTray),
  );

  // The page's two commands, as the panel sees them.
  const summary = "12 running \u00b7 2 stopped";
  await call("set_fleet_summary", JSON.stringify({ summary }));
  const afterSummary = await host.rows();
  check(
    "set_fleet_summary changes the summary row and the tooltip",
    afterSummary[1]?.label === summary &&
      (await host.item()).Title === `${PRODUCT} \u2014 ${summary}` &&
      (await host.item()).ToolTip?.title === `${PRODUCT} \u2014 ${summary}`,
    JSON.stringify({ afterSummary, item: await host.item() }),
  );

  await call("set_update_available", `{ version: "1.1.0" }`);
  const withUpdate = await host.rows();
  check(
    "an announced update adds its row, keeps the summary and puts the dot beside the icon",
    withUpdate[1]?.label === "Update available \u2014 1.1.0" &&
      withUpdate[1].enabled &&
      withUpdate[2]?.label === summary &&
      (await host.item()).XAyatanaLabel === "\u25cf",
    JSON.stringify({ withUpdate, item: await host.item() }),
  );
  await host.click("Update available \u2014 1.1.0");
  const update = await relayed(1);
  check(
    'the tray\'s update row is relayed as "update"',
    JSON.stringify(update) === '["update"]',
    JSON.stringify(update),
  );

  await call("set_update_available", `{ version: null }`);
  const noUpdate = await host.rows();
  check(
    "withdrawing the update removes the row and the dot",
    !labels(noUpdate).some((l) => l.startsWith("Update available")) &&
      noUpdate[1]?.label === summary &&
      !(await host.item()).XAyatanaLabel,
    JSON.stringify({ noUpdate, item: await host.item() }),
  );

  await call("set_fleet_summary", `{ summary: "" }`);
  check(
    "an empty summary blanks the row and leaves the product and the dash in the tooltip",
    (await host.rows())[1]?.label === "" && (await host.item()).Title === `${PRODUCT} \u2014 `,
    JSON.stringify({ rows: await host.rows(), item: await host.item() }),
  );

  // A panel that restarts finds the icon again, with its tooltip and menu.
  await host.stop();
  host = await startTrayHost(hostBinary);
  const again = await until(host.registered);
  check(
    "after the status-notifier host restarts, the icon registers again with its tooltip and menu",
    again &&
      (await host.item()).ToolTip?.title === `${PRODUCT} \u2014 ` &&
      (await host.rows())[3]?.label === "Open the dashboard",
    JSON.stringify(again && { item: await host.item(), rows: await host.rows() }),
  );

  // Closing hides to the tray; the page lives on.
  await call("plugin:window|close");
  check(
    "with a tray, closing the window hides it and the program runs on",
    (await until(hidden)) && alive(pid) && (await call("plugin:app|version")).v === "1.0.6",
    "not hidden",
  );

  const second = spawn(shell, [], { cwd: coreFolder(), stdio: logTo("shell.log") });
  const code = await exitOf(second, 15000);
  check(
    "a second launch hands over, ends with 0 and shows the first window",
    code === 0 && (await until(shown)) && alive(pid),
    String(code),
  );

  await call("plugin:window|close");
  await until(hidden);
  await host.click("Alerts");
  const whileHidden = await relayed(1);
  check(
    "a tray choice while hidden brings the window forward, then reaches the page",
    (await shown()) && JSON.stringify(whileHidden) === '["view:alerts"]',
    JSON.stringify(whileHidden),
  );

  await call("plugin:window|close");
  await until(hidden);
  await host.activate();
  const revealed = await until(shown);
  // The disabled heading row, clicked anyway, must not act either. The panel's calls reach the
  // shell in order, so once the "Alerts" row clicked after them is relayed, so would they be.
  await host.clickId((await host.rows())[0].id);
  await host.click("Alerts");
  const afterActivate = await relayed(1);
  check(
    "a left click on the icon shows the hidden window and relays nothing; a disabled row does nothing",
    revealed && JSON.stringify(afterActivate) === '["view:alerts"]',
    JSON.stringify({ revealed, afterActivate }),
  );

  await call("plugin:window|close");
  await until(hidden);
  await host.click("Quit " + PRODUCT);
  check(
    '"Quit" in the tray ends the program while its window is hidden',
    await until(() => !alive(pid)),
    "still alive",
  );
} finally {
  await stop();
}

// Without the driver: Ctrl+Q ends the program with code 0 and no tray complaint.
const direct = spawn(shell, [], { cwd: coreFolder(), stdio: ["ignore", "ignore", "pipe"] });
let stderr = "";
direct.stderr.on("data", (d) => (stderr += d));
const exited = exitOf(direct, 30000);
if (await until(shown, 20000)) {
  await until(host.registered);
  await pressKeys((await windowsTitled(PRODUCT))[0], "ctrl+q");
}
const quitCode = await exited;
check("Ctrl+Q ends the program with code 0", quitCode === 0, String(quitCode));
check(
  "with a tray host, nothing is reported about the tray",
  !/tray unavailable/.test(stderr),
  stderr,
);

host.stop();
finish();
