// The real desktop app against a local cloud on a free port: the shell is pointed
// at it at run time, the demo owner signs in through the sign-in form, and the
// simulated factory's Live floor follows the simulator: a forced fault and stop with the
// next feed, and a silent gateway's machines turn offline once 180 s have passed, the page's
// and the cloud's clocks moved on together to get there. Then the Machines cards fill the row
// of the 1480 px window, and TV mode lets go on Escape.
//   node signin.mjs SHELL_BINARY
import {
  floorTilesInPage,
  isOfflineTile,
  liveTilesOfSilentGateway,
  OFFLINE_DEADLINE_MS,
  sameTiles,
  SILENT_GATEWAY,
  STILL_LIVE_CHECK_MS,
} from "../floor/silentGateway.mjs";
import { readFileSync } from "node:fs";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { cardRowGeometry, GAP_PX } from "../floor/cardGrid.mjs";
import { tempDir } from "../harness.mjs";
import { CLOCK_STEP_MS, clockedShellOnSimulatedFactory } from "./pageClock.mjs";
import { checks, sendSignInForm, snoozePasskeyOffer, until } from "./webdriver.mjs";
import { pressKeys, windowsTitled } from "./x11.mjs";

const [shell] = process.argv.slice(2);
const { check, finish } = checks();
const DEMO_MACHINES = JSON.parse(
  readFileSync(new URL("../../../localcloud/demo/factory.json", import.meta.url), "utf8"),
).gateways.flatMap((g) => g.machines.map((m) => m.name));
// Offline is due by 185 s of silence and a tick of the screen's clock; past that the page
// waits only for the cloud to confirm that the gateway's data stopped.
const OFFLINE_DUE_MS = 190_000;
const OFFLINE_STEP_MS = 5_000;
// The simulator writes every 5 s of the cloud's clock; the clocks are moved on by one such feed
// and the page then has a generous real-time deadline, for a loaded machine, to show it.
const FEED_PERIOD_MS = 5_000;
const FEED_MS = 30_000;

const { cloud, wd, session, stop, moveClocks, movedMs } =
  await clockedShellOnSimulatedFactory(shell);
const { present } = session;

try {
  const clockAt = await session.run(`arguments[0](globalThis.__zuvoClock?.scriptsAtInstall)`);
  check(
    "the page's clock is in place before any of the page's scripts",
    clockAt === 0,
    `scripts already there: ${clockAt}`,
  );
  const origin = await session.run(`arguments[0](globalThis.__ZUVO_LOCAL_CLOUD__ ?? null)`);
  check(
    "the page is told the local cloud's run-time origin",
    origin === cloud.origin,
    String(origin),
  );

  check(
    "the sign-in form shows",
    await until(() => present('input[type="email"]'), 20000),
    "no e-mail field",
  );
  await snoozePasskeyOffer(session, cloud);
  await sendSignInForm(wd, session, cloud.account);
  const signedIn = await until(() => present('[data-testid="workspace-shell"]'), 30000);
  const text = signedIn
    ? ""
    : await session.run(`arguments[0](document.body.innerText.slice(0, 600))`);
  check("the demo owner signs in through the form and reaches the workspace", signedIn, text);

  const tileTexts = () =>
    session.run(
      `arguments[0]([...document.querySelectorAll(".zuvo-floor-map button")].map((b) => b.textContent))`,
    );
  const floorTiles = () => session.run(`arguments[0]((${floorTilesInPage})())`);
  const floorShown = await until(async () => (await tileTexts()).length === 40, 30000);
  await check("the Live floor shows the demo factory's 40 machines", floorShown, async () => {
    const shown = new Set((await floorTiles()).map((t) => t.name));
    const missing = DEMO_MACHINES.filter((name) => !shown.has(name));
    return `${shown.size} tiles; missing ${missing.join(", ") || "none"}`;
  });
  // Silenced first and judged once the fault and the stop below have shown: they come after the
  // silence's last writes, so those have reached the page.
  const silencedAt = Date.now() + movedMs();
  await cloud.admin("/_local/sim/scenario", {
    gateway_uid: SILENT_GATEWAY,
    scenario: "gateway_silent",
  });
  await cloud.admin("/_local/sim/scenario", {
    gateway_uid: "GWA1N7",
    node_id: "A02",
    scenario: "fault",
    fault: "needle",
    duration_ms: 120000,
  });
  await cloud.admin("/_local/sim/scenario", {
    gateway_uid: "GWA1N7",
    node_id: "A03",
    scenario: "idle",
    duration_ms: 120000,
  });
  const shows = (name, word) => async () =>
    (await tileTexts()).some((t) => t.startsWith(name) && t.includes(word));
  await moveClocks(FEED_PERIOD_MS, floorTilesInPage);
  const faultShown = await until(shows("A-02", "Fault"), FEED_MS);
  check(
    "a fault forced by the simulator reaches the floor with the next feed",
    faultShown,
    JSON.stringify((await tileTexts()).filter((t) => t.startsWith("A-02"))),
  );
  const stopShown = await until(shows("A-03", "Stopped"), FEED_MS);
  check(
    "so does a stop",
    stopShown,
    JSON.stringify((await tileTexts()).filter((t) => t.startsWith("A-03"))),
  );

  const last = liveTilesOfSilentGateway(await floorTiles());
  check(
    "a silent gateway's machines go on showing their last reading",
    Object.keys(last).length >= 5,
    JSON.stringify(last),
  );
  // The cloud's clock (at time scale 1) is the real one plus what it was moved on.
  const silenceMs = () => Date.now() + movedMs() - silencedAt;
  let tiles = await floorTiles();
  while (silenceMs() < STILL_LIVE_CHECK_MS)
    tiles = await moveClocks(
      Math.min(CLOCK_STEP_MS, STILL_LIVE_CHECK_MS - silenceMs()),
      floorTilesInPage,
    );
  const before = sameTiles(tiles, last);
  check(
    "they still show it shortly before the silence passes 180 s",
    isDeepStrictEqual(before, last),
    `${JSON.stringify(before)} at ${silenceMs() / 1000} s`,
  );
  let after = before;
  const allOffline = () => Object.values(after).every(isOfflineTile);
  while (!allOffline() && silenceMs() < OFFLINE_DUE_MS)
    after = sameTiles(await moveClocks(OFFLINE_STEP_MS, floorTilesInPage), last);
  // The clocks run on by themselves meanwhile, so this ends by the deadline at the latest.
  await until(
    async () => {
      after = sameTiles(await floorTiles(), last);
      return allOffline() || silenceMs() >= OFFLINE_DEADLINE_MS;
    },
    2 * (OFFLINE_DEADLINE_MS - OFFLINE_DUE_MS),
  );
  check(
    "they turn offline once it has passed",
    allOffline(),
    `${JSON.stringify(after)} at ${silenceMs() / 1000} s`,
  );

  // A fresh profile is told once that the cards of a large floor moved to the Machines screen.
  const clickButton = (pattern) =>
    session.run(`const done = arguments[0];
      const button = [...document.querySelectorAll("button")].find((b) =>
        ${pattern}.test(b.getAttribute("aria-label") ?? b.textContent.trim()));
      button?.click();
      done(Boolean(button));`);
  check(
    'the cards-moved notice offers "Open Machines"',
    await until(() => clickButton(/^Open Machines$/), 10000),
    "no notice",
  );
  const row = () => session.run(`arguments[0]((${cardRowGeometry})())`);
  await until(async () => (await row()).cards > 0, 10000);
  const shot = join(await tempDir("zuvo-desktop-grid-"), "cards.png");
  await writeFile(
    shot,
    Buffer.from(await wd("GET", `/session/${session.sid}/screenshot`), "base64"),
  );
  const drawn = await row();
  check(
    "the Machines cards fill the grid's row: as many 348 px columns as fit, the last within one gap",
    drawn.cards === drawn.fits && drawn.gridRight - drawn.lastRight <= GAP_PX,
    `${JSON.stringify(drawn)} (${shot})`,
  );

  const [window] = await windowsTitled("Zuvo Vizedov Arozov");
  const tvShown = () => present('[data-testid="tv-wall"]');
  const frameInert = () => present(".zuvo-fit[inert]");
  await clickButton(/^TV mode/);
  check("the title bar's TV button turns TV mode on", await until(tvShown), "no TV layer");
  await pressKeys(window, "Escape");
  check(
    "Escape leaves TV mode and the workspace is live again",
    (await until(async () => !(await tvShown()))) && !(await frameInert()),
    JSON.stringify({ tv: await tvShown(), inert: await frameInert() }),
  );
  await pressKeys(window, "F9");
  const again = await until(tvShown);
  await pressKeys(window, "F9");
  check(
    "the workspace's F9 turns it on again, and F9 leaves it",
    again && (await until(async () => !(await tvShown()))),
    JSON.stringify({ again, tv: await tvShown() }),
  );

  // No status-notifier host on this display: the first close says that it quits.
  await session.run(
    `document.querySelector('.zuvo-titlebar button[aria-label="Close"]').click(); arguments[0](null)`,
  );
  const bodyText = () => session.run(`arguments[0](document.body.innerText)`);
  const quitNotice = await until(
    async () => (await bodyText()).includes("Closing this window quits Zuvo"),
    10000,
  );
  const notice = await bodyText();
  check(
    "without a tray, the close notice says that closing quits",
    quitNotice &&
      notice.includes("Close and quit") &&
      !notice.includes("Close to the notification area"),
    notice.slice(0, 600),
  );
} finally {
  await stop();
}

finish();
