// A gateway of the demo factory that falls silent while the floor watches: no record, board
// or feed writes, so its machines keep their last reading until the client, on its own clock
// corrected by the server offset, has heard nothing for more than 180 s.
//
// The simulator's time scale cannot shorten that wait: it speeds up only the simulated
// factory, whose gateway times then run ahead of the server clock, while the client measures
// silence against the server clock (and caps a feed reading's time at the server's now).
// So the page's and the cloud's clocks are moved on past the silence instead: Playwright's
// page clock in Chromium (../clocks.mjs, `silenceInMovedClocks`), the desktop suites' own in
// the desktop app (../desktop/pageClock.mjs).

import { pollUntil } from "../fleet/cloud.mjs";

export const SILENT_GATEWAY = "GWB2K4";
// The demo factory names that gateway's machines "B-01" ... "B-10".
const NAME_PREFIX = "B-";

// The last reading before the silence is at most one ingest cycle (5 s) older than the
// command and, with its lag, at most 5 s newer: offline is due between 175 s and 185 s
// after the command, plus a tick of the floor's clock.
export const STILL_LIVE_CHECK_MS = 165_000;
export const OFFLINE_DEADLINE_MS = 210_000;
// A simulated gateway uploads every 5 s.
const UPLOAD_CYCLE_MS = 5_000;
// On the page's clock after the silent gateway's last reading it was handed (its time with the
// lag, no later than when it came): still live 175 s on, offline 185 s on.
export const STILL_LIVE_AFTER_MS = 175_000;
export const OFFLINE_AFTER_MS = 185_000;

// Words of a tile whose machine is heard (the status labels); anything else is a link word.
const LIVE_WORDS = ["Running", "Stopped", "Status unavailable", "Fault", "Roll Complete"];
// An offline machine under a gateway silent for less than 300 s: "Machine offline" when it
// was running, "Switched off" when it was stopped and no shift runs; always in the ink of
// the "offline" status (disconnected machines are grey).
const OFFLINE_WORDS = ["Machine offline", "Switched off"];
const OFFLINE_INK = "var(--flt)";

/** Runs in the page: every floor tile's machine name, word and word colour. */
export function floorTilesInPage() {
  return [...document.querySelectorAll(".zuvo-floor-map .zuvo-floor-tile")].map((tile) => {
    const word = tile.querySelector(".zuvo-floor-tile-word");
    return {
      name: tile.querySelector(".zuvo-floor-tile-name")?.firstChild?.textContent ?? "",
      word: word?.textContent ?? "",
      ink: word?.style.color ?? "",
    };
  });
}

/** The silent gateway's tiles that showed a heard machine, by name. */
export function liveTilesOfSilentGateway(tiles) {
  return Object.fromEntries(
    tiles
      .filter((t) => t.name.startsWith(NAME_PREFIX) && LIVE_WORDS.includes(t.word))
      .map((t) => [t.name, t]),
  );
}

/** The tiles now shown for the machines in `last` (a missing tile reads as undefined). */
export function sameTiles(tiles, last) {
  const byName = new Map(tiles.map((t) => [t.name, t]));
  return Object.fromEntries(Object.keys(last).map((name) => [name, byName.get(name)]));
}

export const isOfflineTile = (tile) =>
  tile !== undefined && tile.ink === OFFLINE_INK && OFFLINE_WORDS.includes(tile.word);

/**
 * Tells the simulator to silence the gateway for good while the suite holds the page's clock
 * (`clocks` from ../clocks.mjs); answers, once the page has its last reading, when the page
 * heard that reading and the tiles its heard machines showed then. Every other gateway
 * uploading a whole cycle after the command proves the silent one's last reading final.
 * @param {() => Promise<Array<{name: string, word: string, ink: string}>>} readTiles
 */
export async function silenceInMovedClocks(cloud, clocks, readTiles) {
  const { sim_now_ms: sentAt } = await cloud.admin("/_local/sim/scenario", {
    gateway_uid: SILENT_GATEWAY,
    scenario: "gateway_silent",
  });
  const times = await pollUntil(
    clocks.cloudFeedTimes,
    (feeds) =>
      Object.entries(feeds).every(
        ([g, t]) => g === SILENT_GATEWAY || t >= sentAt + UPLOAD_CYCLE_MS,
      ),
    "every other gateway's upload a cycle after the silence",
  );
  const feeds = await clocks.pageReached(times, "the silent gateway's last reading");
  // A listener that reconnects is handed the same reading again, later.
  const { t, lag, at } = feeds[SILENT_GATEWAY].find((f) => f.t === times[SILENT_GATEWAY]);
  return {
    heardAt: Math.min(t + Math.max(0, lag ?? 0), at),
    last: liveTilesOfSilentGateway(await readTiles()),
  };
}
