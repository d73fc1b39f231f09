// Floor alerts in the real desktop app: with pop-ups for faults on and shown whether or not the
// window is in sight (set in the stored preferences), a fault forced by the simulator reaches
// the desktop's notification server exactly once; and a DSP-C wiring fault sounds the chime on
// a page that nobody has touched since it loaded. Settings › Notifications reads ON and its test
// alert reaches the notification server. A panel the simulator finds waiting to be set up pops up
// once, and so does a speed-sensor incident the cloud opens; neither comes again after reloads.
// Settings names this computer's system, and its start-at-login switch writes and removes the
// XDG autostart entry; Ctrl+L locks the workspace until the account's password opens it.
//   node floorAlerts.mjs SHELL_BINARY WORK_DIR
import { existsSync, readFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { recordToastsAndChime } from "../alerts/floorWatch.mjs";
import { callFunction, passwordToken } from "../fleet/cloud.mjs";
import { clockedShellOnSimulatedFactory } from "./pageClock.mjs";
import { checks, sendSignInForm, snoozePasskeyOffer, typeInto, until } from "./webdriver.mjs";
import { pressKeys, windowsTitled } from "./x11.mjs";

const [shell, work] = process.argv.slice(2);
const { check, finish } = checks();
const notes = join(work, "notifications.txt");
const NEEDLE_NOTE = "A-02\tNeedle Detector — machine stopped";
const TEST_NOTE =
  "Zuvo Vizedov Arozov\tThis is what a floor alert looks like. If you can see this, alerts are reaching you.";
const noteLines = () => (existsSync(notes) ? readFileSync(notes, "utf8") : "").split("\n");
const noteCount = (line) => noteLines().filter((l) => l === line).length;
const { cloud, wd, session, stop, moveClocks, drawnAgain, answerDrawn, movedMs } =
  await clockedShellOnSimulatedFactory(shell);
const { present } = session;
// The page's clock: the real one plus what the clocks were moved on.
const pageNow = () => Date.now() + movedMs();
// A page pops up three alerts a minute (of its clock) and folds the rest into one summary. The
// simulated factory's own faults and incidents count too, so the pop-ups are timed as they arrive.
const BURST_LIMIT = 3;
const BURST_WINDOW_MS = 60000;
const arrivals = [];
const notePoll = setInterval(() => {
  const n = noteLines().filter(Boolean).length;
  while (arrivals.length < n) arrivals.push(pageNow());
}, 100);
/** Room for `wanted` more pop-ups on a page loaded at `loadedAt`: its window is its own. */
const burstRoom = (loadedAt, wanted) =>
  until(() => {
    const from = Math.max(loadedAt, pageNow() - BURST_WINDOW_MS);
    return arrivals.filter((at) => at >= from).length <= BURST_LIMIT - wanted;
  }, BURST_WINDOW_MS + 5000);
// A feed cycle and a 15 s look of the floor clock, with room to spare.
const ONE_LOOK_MS = 20000;
const FLOOR_LOOK_MS = 15000;
const POP_UP_FAULTS = { kinds: { fault: true }, onlyWhenHidden: false };
const DISCOVERY_NOTE = "Machine waiting to be set up\tOpen Vizedov Arozov to name it.";
const INCIDENT_NOTE =
  "Check speed sensor · A-05\tRunning is confirmed, but no speed measurement is available.";
// The cloud opens an incident after a minute of running without a measured speed.
const INCIDENT_OPENS_MS = 90000;
// desktop_session gives the shell a config folder of its own.
const AUTOSTART_ENTRY = join(
  process.env.XDG_CONFIG_HOME,
  "autostart",
  "zuvo-vizedov-arozov.desktop",
);
const WRONG_UNLOCK_TEXT = "That password is not right. Try again, or sign out and back in.";
// Answers once the page has been loaded anew: the old page's mark is gone.
const reload = async () => {
  await session.run(`globalThis.__zuvoOldPage = true; location.reload(); arguments[0](null)`);
  await until(() => session.run(`arguments[0](globalThis.__zuvoOldPage !== true)`), 20000);
};
// The demo's forty machines; a panel waiting to be set up adds its own card once it reports.
const floorShown = () =>
  until(
    () =>
      session.run(`arguments[0](document.querySelectorAll(".zuvo-floor-map button").length >= 40)`),
    30000,
  );

try {
  // A-05 runs while its speed goes unmeasured; the cloud opens its incident while the rest runs.
  // A fresh roll first: a roll ending within that minute would stop the machine.
  for (const scenario of ["doff", "running", "speed_unknown"])
    await cloud.admin("/_local/sim/scenario", {
      gateway_uid: "GWA1N7",
      node_id: "A05",
      scenario,
      ...(scenario === "speed_unknown" ? { duration_ms: 15 * 60000 } : {}),
    });
  await session.run(
    `localStorage.setItem("zuvo.app.desktopNotify.v1", ${JSON.stringify(JSON.stringify(POP_UP_FAULTS))}); arguments[0](null)`,
  );
  await reload();
  check(
    "the sign-in form shows",
    await until(() => present('input[type="email"]'), 20000),
    "no e-mail field",
  );
  await snoozePasskeyOffer(session, cloud);
  await sendSignInForm(wd, session, cloud.account);
  check(
    "the demo owner reaches the Live floor",
    (await until(() => present('[data-testid="workspace-shell"]'), 30000)) && (await floorShown()),
    "no floor",
  );
  // A page loaded again without any click since: only the web view's policy lets it sound.
  await reload();
  check("after a reload the floor shows again, still signed in", await floorShown(), "no floor");
  await session.run(`(${recordToastsAndChime})(); arguments[0](null)`);
  const chimePlays = () => session.run(`arguments[0](globalThis.__zuvoChimePlays)`);
  // The first look at the floor only seeds; once the page has drawn again, it has been taken.
  await drawnAgain();

  await cloud.admin("/_local/sim/scenario", {
    gateway_uid: "GWA1N7",
    node_id: "A02",
    scenario: "fault",
    fault: "needle",
  });
  check(
    "the forced fault pops up through the notification server",
    await until(() => noteCount(NEEDLE_NOTE) > 0, ONE_LOOK_MS),
    JSON.stringify({
      notes: existsSync(notes) ? readFileSync(notes, "utf8") : "none",
      toasts: await session.run(`arguments[0](globalThis.__zuvoToasts)`),
    }),
  );
  // Its own look: a wiring fault raises several fault bits, and a look shows three events.
  await cloud.admin("/_local/sim/scenario", {
    gateway_uid: "GWB2K4",
    node_id: "B06",
    scenario: "dspc_wiring",
  });
  check(
    "the wiring fault sounds the chime without a click",
    await until(async () => (await chimePlays()) > 0, ONE_LOOK_MS),
    String(await chimePlays()),
  );
  // The next look sees the same faults and stays quiet: the clocks move on by a look, which
  // the page draws and then draws again. A second pop-up from that look would reach the
  // notification server ahead of the test alert sent after it.
  await moveClocks(FLOOR_LOOK_MS);
  await drawnAgain();

  const openSettings = () =>
    session.run(`document.querySelector('[data-rail-row="settings"]').click(); arguments[0](null)`);
  await openSettings();
  const state = () =>
    session.run(
      `arguments[0](document.querySelector('[data-testid="notifications-state"]')?.textContent ?? "")`,
    );
  check(
    "Settings › Notifications reads ON",
    await until(async () => (await state()) === "ON", 10000),
    await state(),
  );
  const sendTestAlert = () =>
    until(
      () =>
        session.run(`const done = arguments[0];
          const button = [...document.querySelectorAll("button")].find((b) => b.textContent.includes("Send a test alert"));
          button?.click();
          done(Boolean(button));`),
      10000,
    );
  await sendTestAlert();
  check(
    "the test alert pops up through the notification server",
    await until(() => noteCount(TEST_NOTE) === 1, 10000),
    existsSync(notes) ? readFileSync(notes, "utf8") : "none",
  );
  check(
    "the fault popped up exactly once",
    noteCount(NEEDLE_NOTE) === 1,
    readFileSync(notes, "utf8"),
  );
  check("the chime sounded once", (await chimePlays()) === 1, String(await chimePlays()));

  const token = await passwordToken(cloud, cloud.account);
  const openIncidents = async () =>
    (
      await callFunction(cloud, token, "sensorIncidentActions", {
        factory_id: "demo-factory",
        action: "list_active",
      })
    ).incidents;
  // It opens on the cloud's clock, which moves on a look at a time.
  const incidentOpen = async () =>
    (await openIncidents()).some((i) => i.current_slave_uid === "A05");
  let opened = await incidentOpen();
  for (let moved = 0; !opened && moved < INCIDENT_OPENS_MS; moved += FLOOR_LOOK_MS) {
    await moveClocks(FLOOR_LOOK_MS);
    opened = await incidentOpen();
  }
  await check(
    "the cloud opens A-05's speed-sensor incident",
    opened,
    async () =>
      `${JSON.stringify(await openIncidents())}, A-05's tile: ${await session.run(
        `arguments[0]([...document.querySelectorAll(".zuvo-floor-map button")]
          .find((b) => b.textContent.startsWith("A-05"))?.getAttribute("aria-label") ?? "none")`,
      )}`,
  );
  // The workspace reads the incidents when it starts, then every five minutes.
  // A loaded machine can take a while from a reload to the incidents' first read, long enough
  // for the waiting panel's Machine setup to open by itself over the floor: it is put off.
  const sensorMarked = () =>
    until(
      () =>
        session.run(`
          if (document.querySelector('[aria-label="Machine setup"]'))
            document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
          arguments[0]([...document.querySelectorAll(".zuvo-floor-map button")]
            .some((b) => b.textContent.startsWith("A-05") && b.querySelector(".zuvo-floor-tile-sensor")))`),
      45000,
    );
  const incidentPageAt = pageNow();
  await reload();
  check(
    "after a reload the incident marks A-05's tile and pops up",
    (await floorShown()) &&
      (await sensorMarked()) &&
      (await until(() => noteCount(INCIDENT_NOTE) > 0, 10000)),
    readFileSync(notes, "utf8"),
  );
  // The registry's first look after the reload only learns what already waits: a panel found
  // before the list's first answer is never told of. On a loaded machine that answer can come
  // well after the incidents' read, so the panel waits for it, then for the look it brings.
  check(
    "the reloaded page's machine list answers",
    await answerDrawn("/machineRegistry"),
    "no answer from machineRegistry",
  );
  // Room for the panel's pop-up and one more of the factory's own.
  await burstRoom(incidentPageAt, 2);
  await cloud.admin("/_local/sim/scenario", { gateway_uid: "GWA1N7", scenario: "new_panel" });
  check(
    "a panel found waiting to be set up pops up",
    await until(() => noteCount(DISCOVERY_NOTE) > 0, 15000),
    readFileSync(notes, "utf8"),
  );
  // From here the waiting panel would open Machine setup by itself over the floor after the
  // reload, as a loaded machine often lets it before the incidents' read; the factory's own switch
  // keeps it to the badge.
  await cloud.admin("/_local/docstore/commit", {
    ops: [
      {
        op: "merge",
        path: "factory_configs/demo-factory/registry_meta/state",
        data: { prompt_disabled: true },
      },
    ],
  });
  await reload();
  check(
    "after another reload the incident marks the tile again",
    (await floorShown()) && (await sensorMarked()),
    `no mark; ${await session.run(`arguments[0](document.querySelectorAll(".zuvo-floor-map button").length)`)} tiles; open incidents ${JSON.stringify(await openIncidents())}; dialogs: ${await session.run(
      `arguments[0]([...document.querySelectorAll('[role="dialog"]')].map((d) => d.getAttribute("aria-label") ?? d.textContent.slice(0, 60)).join(" | ") || "none")`,
    )}`,
  );
  // A pop-up would follow the read at once, ahead of a test alert sent once the page has drawn
  // again.
  await drawnAgain();
  await openSettings();
  await sendTestAlert();
  await until(() => noteCount(TEST_NOTE) === 2, 10000);
  check(
    "the incident, the panel and the fault each popped up once, reloads and all",
    [INCIDENT_NOTE, DISCOVERY_NOTE, NEEDLE_NOTE].every((line) => noteCount(line) === 1) &&
      noteCount(TEST_NOTE) === 2,
    readFileSync(notes, "utf8"),
  );

  const desktopSection = () =>
    session.run(`const done = arguments[0];
      const section = document.getElementById("zuvo-stg-desktop");
      done([section?.querySelector("h2")?.textContent, section?.querySelector(".zuvo-stg-platform")?.textContent]);`);
  check(
    'Settings\' own section is "This computer", and its system reads "Linux"',
    await until(
      async () => JSON.stringify(await desktopSection()) === '["This computer","Linux"]',
      10000,
    ),
    JSON.stringify(await desktopSection()),
  );
  const startAtLogin = () =>
    session.run(`const done = arguments[0];
      const s = document.querySelector('[role="switch"][aria-label="Start with Linux"]');
      done(s ? s.getAttribute("aria-checked") : "none");`);
  const flipStartAtLogin = () =>
    session.run(
      `document.querySelector('[role="switch"][aria-label="Start with Linux"]').click(); arguments[0](null)`,
    );
  const entryText = () =>
    existsSync(AUTOSTART_ENTRY) ? readFileSync(AUTOSTART_ENTRY, "utf8") : "";
  check(
    "a fresh profile starts off without an autostart entry",
    (await until(async () => (await startAtLogin()) === "false", 10000)) &&
      !existsSync(AUTOSTART_ENTRY),
    `${await startAtLogin()}, ${entryText()}`,
  );
  await flipStartAtLogin();
  check(
    "switching start at login on writes the entry that starts this shell with --autostart",
    (await until(async () => (await startAtLogin()) === "true", 10000)) &&
      entryText()
        .split("\n")
        .some(
          (l) =>
            l.startsWith("Exec=") && l.includes(realpathSync(shell)) && l.endsWith(" --autostart"),
        ),
    `${await startAtLogin()}, ${entryText() || "no entry"}`,
  );
  await flipStartAtLogin();
  check(
    "switching it off removes the entry",
    (await until(async () => (await startAtLogin()) === "false", 10000)) &&
      !existsSync(AUTOSTART_ENTRY),
    `${await startAtLogin()}, ${entryText()}`,
  );

  // The page's own shortcut, pressed on the real keyboard of the shell's window.
  const [window] = await windowsTitled("Zuvo Vizedov Arozov");
  const lock = '[data-testid="lock-screen"]';
  const lockText = () =>
    session.run(`arguments[0](document.querySelector('${lock}')?.textContent ?? "")`);
  await pressKeys(window, "ctrl+l");
  check("Ctrl+L locks the workspace", await until(() => present(lock), 10000), "no lock screen");
  const password = `${lock} input[type="password"]`;
  await typeInto(wd, session, password, "not-the-password\uE007");
  check(
    "a wrong password is refused with its sentence",
    await until(async () => (await lockText()).includes(WRONG_UNLOCK_TEXT), 10000),
    await lockText(),
  );
  await typeInto(wd, session, password, `${cloud.account.password}\uE007`);
  check(
    'the right one opens with "Welcome back" onto the workspace',
    (await until(async () => (await lockText()).includes("Welcome back"), 10000)) &&
      (await until(async () => !(await present(lock)), 10000)) &&
      (await present('[data-testid="workspace-shell"]')),
    await lockText(),
  );
} finally {
  clearInterval(notePoll);
  await stop();
}

finish();
