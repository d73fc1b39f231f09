// The page's platform command sets in the real shell, through WebKitWebDriver:
// each set answers one real round trip, and its refusals answer their sentences.
//   node plugins.mjs SHELL_BINARY WORK_DIR
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { checks, drivenShell, until } from "./webdriver.mjs";

const [shell, work] = process.argv.slice(2);

const { wd, session, stop } = await drivenShell(shell);
const { sid, run, call } = session;
const { check, finish } = checks();

const text = (file) => (existsSync(file) ? readFileSync(file, "utf8") : "");

try {
  // Window: geometry queries, a resize the page hears about, monitors with their work area.
  const size = await call("plugin:window|inner_size");
  check(
    "the window answers its inner size",
    size.ok && size.v.width > 0 && size.v.height > 0,
    JSON.stringify(size),
  );
  const resized = await run(`const done = arguments[0];
    const shell = window.__ZUVO_SHELL__;
    shell.listen("window:resized", (e) => { if (e.payload.width === 1300) done({ ok: true, v: e.payload }); })
      .then(() => shell.invoke("plugin:window|set_size", { width: 1300, height: 800 }))
      .catch((e) => done({ ok: false, e: String(e) }));
    setTimeout(() => done({ ok: false, e: "no resize event" }), 5000);`);
  check(
    "set_size resizes the window and the page hears window:resized",
    resized.ok && resized.v.height === 800,
    JSON.stringify(resized),
  );
  const monitors = await call("plugin:window|available_monitors");
  check(
    "monitors come with a work area and a scale",
    monitors.ok &&
      monitors.v.length >= 1 &&
      monitors.v[0].workArea.size.width > 0 &&
      monitors.v[0].scaleFactor >= 1,
    JSON.stringify(monitors),
  );
  const visible = await call("plugin:window|is_visible");
  check("is_visible answers a boolean", visible.ok && visible.v === true, JSON.stringify(visible));

  // Save dialog and file writes: the picked file is written for real, nothing else is.
  const picked = await call(
    "plugin:dialog|save",
    `{ defaultPath: "speed.csv", filters: [{ name: "CSV", extensions: ["csv"] }] }`,
  );
  const target = join(work, "out", "speed.csv");
  check(
    "the save dialog answers the picked path",
    picked.ok && picked.v === target,
    JSON.stringify(picked),
  );
  const wrote = await call(
    "plugin:fs|write_text_file",
    `{ path: ${JSON.stringify(target)}, contents: "\\uFEFFMachine,RPM\\nK-01,212" }`,
  );
  check(
    "write_text_file writes the picked file",
    wrote.ok && text(target) === "\uFEFFMachine,RPM\nK-01,212",
    JSON.stringify(wrote),
  );
  const bytes = await call(
    "plugin:fs|write_file",
    `{ path: ${JSON.stringify(target)}, bytes: new Uint8Array([137, 80, 78, 71, 0, 255]) }`,
  );
  const onDisk = existsSync(target) ? [...readFileSync(target)] : [];
  check(
    "write_file writes bytes to the picked file",
    bytes.ok && onDisk.join() === "137,80,78,71,0,255",
    JSON.stringify({ bytes, onDisk }),
  );
  const other = join(work, "out", "other.csv");
  const refused = await call(
    "plugin:fs|write_text_file",
    `{ path: ${JSON.stringify(other)}, contents: "x" }`,
  );
  check(
    "a path that was not picked is refused",
    !refused.ok && /not allowed/.test(refused.e) && !existsSync(other),
    JSON.stringify(refused),
  );
  const removal = await call("plugin:fs|remove", `{ path: ${JSON.stringify(target)} }`);
  check(
    "file commands off the list are refused",
    !removal.ok && /not allowed/.test(removal.e),
    JSON.stringify(removal),
  );

  // Opener: an allowed address reaches the system browser; others are refused.
  const opened = join(work, "opened.txt");
  const allowed = await call(
    "plugin:opener|open_url",
    `{ url: "https://dashboard.zuvo.example/support" }`,
  );
  check(
    "an allowed address opens in the system browser",
    allowed.ok &&
      (await until(() => text(opened).includes("https://dashboard.zuvo.example/support"))),
    JSON.stringify({ allowed, opened: text(opened) }),
  );
  const outside = await call("plugin:opener|open_url", `{ url: "https://news.example/story" }`);
  check(
    "an address outside the patterns is refused",
    !outside.ok && /may not open/.test(outside.e),
    JSON.stringify(outside),
  );
  // Links clicked by the user (a WebDriver click is a real gesture), as the page's fallback opens them.
  await run(`const done = arguments[0];
    for (const [id, href] of [["zuvo-plain", "http://plain.example/"], ["zuvo-news", "https://news.example/story"]]) {
      const a = document.createElement("a");
      Object.assign(a, { id, href, target: "_blank", textContent: id });
      Object.assign(a.style, { position: "fixed", top: id === "zuvo-plain" ? "10px" : "60px", left: "10px", zIndex: 99999 });
      document.body.appendChild(a);
    }
    done(true);`);
  for (const id of ["zuvo-plain", "zuvo-news"]) {
    const el = await wd("POST", `/session/${sid}/element`, {
      using: "css selector",
      value: "#" + id,
    });
    await wd("POST", `/session/${sid}/element/${Object.values(el)[0]}/click`, {});
  }
  check(
    "a new-window request for https goes to the system browser",
    await until(() => text(opened).includes("https://news.example/story")),
    text(opened),
  );
  check(
    "a new-window request for plain http opens nothing",
    !text(opened).includes("plain.example"),
    text(opened),
  );
  const windows = await wd("GET", `/session/${sid}/window/handles`);
  check("the web view opened no second window", windows.length === 1, JSON.stringify(windows));

  // Notifications through the desktop's notification service.
  const granted = await call("plugin:notification|is_permission_granted");
  check(
    "permission reads as granted with a notification server",
    granted.ok && granted.v === true,
    JSON.stringify(granted),
  );
  const notified = await call(
    "plugin:notification|notify",
    `{ title: "K-07 stopped", body: "Stopped for 12 min" }`,
  );
  const notes = join(work, "notifications.txt");
  check(
    "notify reaches the desktop's notification server",
    notified.ok && (await until(() => text(notes).includes("K-07 stopped\tStopped for 12 min"))),
    JSON.stringify({ notified, notes: text(notes) }),
  );

  // Launch at login: the XDG autostart entry is written and removed.
  const entry = join(work, "config", "autostart", "zuvo-vizedov-arozov.desktop");
  const before = await call("plugin:autostart|is_enabled");
  const enable = await call("plugin:autostart|enable");
  const on = await call("plugin:autostart|is_enabled");
  const entryText = text(entry);
  const disable = await call("plugin:autostart|disable");
  const off = await call("plugin:autostart|is_enabled");
  check(
    "launch at login switches on and off through the autostart entry",
    before.v === false &&
      enable.ok &&
      on.v === true &&
      entryText.includes("--autostart") &&
      disable.ok &&
      off.v === false &&
      !existsSync(entry),
    JSON.stringify({ before, enable, on, entryText, disable, off }),
  );
} finally {
  await stop();
}

finish();
