// Waits of minutes on the floor's clock taken in seconds: the page's clock (Playwright's) and the
// local cloud's clock, and with it the simulated factory, are moved on together in steps, so the
// page's measured server offset stays true across reconnects. After each step the suite waits
// until the page has been handed every gateway's readings of the new time, not for a fixed while.
import { pollUntil, waitInPage } from "./fleet/cloud.mjs";
import { localCloudContext, passwordSignIn } from "./harness.mjs";

// Well under the 3 minutes after which a silent machine counts as offline and is forgotten.
export const CLOCK_STEP_MS = 30_000;
// The floor's own look: its slow clock ticks every 15 s.
export const FLOOR_LOOK_MS = 15_000;
// On the wall clock, for what a quiet machine does within a gateway's upload or two.
const FEED_DEADLINE_MS = 30_000;

/**
 * Runs in the page before its own scripts (an init script): each live feed of a gateway the
 * page's realtime listener is handed is kept in `__zuvoLiveFeeds[gateway]` as
 * `{ t: gateway time, lag: its lag_ms, at: page time }`, noted in a task after the page's own
 * handling of it and what that queued (React draws a feed's update in one task).
 */
export function recordLiveFeeds() {
  const feeds = (globalThis.__zuvoLiveFeeds = {});
  const Native = globalThis.WebSocket;
  if (typeof Native !== "function") return;
  // Two hops through the task queue: the first is queued before the page's listener runs, the
  // second after the work that listener queued.
  const afterPage = (note) => {
    const hop = new globalThis.MessageChannel();
    let hops = 0;
    hop.port1.onmessage = () => {
      hops += 1;
      if (hops === 1) hop.port2.postMessage(null);
      else {
        note();
        hop.port1.close();
      }
    };
    hop.port2.postMessage(null);
  };
  globalThis.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      // The realtime protocol sends a long message as a count of frames, then the frames.
      let pending = null;
      this.addEventListener("message", ({ data }) => {
        if (typeof data !== "string") return;
        let text = data;
        if (pending === null && /^\d{1,6}$/.test(text)) {
          pending = { left: Number(text), text: "" };
          return;
        }
        if (pending !== null) {
          pending.text += text;
          pending.left -= 1;
          if (pending.left > 0) return;
          text = pending.text;
          pending = null;
        }
        let message;
        try {
          message = JSON.parse(text);
        } catch {
          return;
        }
        const body = message?.t === "d" ? message.d?.b : undefined;
        const gateway = /^\/?live\/([^/]+)$/.exec(body?.p ?? "")?.[1];
        const { t, lag_ms: lag } = body?.d ?? {};
        if (!gateway || typeof t !== "number") return;
        afterPage(() => (feeds[gateway] ??= []).push({ t, lag, at: Date.now() }));
      });
    }
  };
}

/**
 * A context for the built front end against `cloud` whose clock Playwright holds, feeds recorded.
 * The page's animations run on the browser's own timeline from start times on the held clock,
 * so a moved clock would hold each back as long as it moved: the page is asked for reduced motion.
 */
export async function clockedContext(browser, cloud) {
  const context = await localCloudContext(browser, cloud.origin, { reducedMotion: "reduce" });
  await context.addInitScript(recordLiveFeeds);
  await context.clock.install();
  return context;
}

/** Runs in the page: every gateway's live feeds it has been handed, by gateway. */
export const liveFeedsInPage = () => globalThis.__zuvoLiveFeeds;

/**
 * The page's and the cloud's clocks, moved on together. The page's context must have come from
 * `clockedContext`, and the page must be signed in as the demo owner.
 */
export function movedClocks(cloud, page) {
  let owner = null;
  const signedIn = async () => (owner ??= await passwordSignIn(cloud));
  const read = async (path, again = true) => {
    const { idToken } = await signedIn();
    const res = await fetch(cloud.origin + path, {
      headers: { Authorization: `Bearer ${idToken}` },
    });
    if (res.status !== 401 || !again) return res.json();
    // A token the moved server clock has aged out.
    owner = null;
    return read(path, false);
  };
  let gateways = null;
  const ownersGateways = async () => {
    if (gateways) return gateways;
    const { localId } = await signedIn();
    const user = await read(
      `/v1/projects/zuvo-local/databases/(default)/documents/users/${localId}`,
    );
    gateways = user.fields.gateway_ids.arrayValue.values.map((v) => v.stringValue);
    return gateways;
  };
  /** Every gateway's newest feed time in the cloud. */
  const cloudFeedTimes = async () =>
    Object.fromEntries(
      await Promise.all(
        (await ownersGateways()).map(async (g) => [g, await read(`/live/${g}/t.json`)]),
      ),
    );
  const pageHas = (times) => (feeds) =>
    Object.entries(times).every(([g, t]) => typeof t !== "number" || feeds[g]?.at(-1)?.t >= t);
  /** Waits until the page has been handed every gateway's feed at or past `times`. */
  const pageReached = (times, what = "the page's live feeds") =>
    waitInPage(
      page,
      liveFeedsInPage,
      pageHas(times),
      `${what} to reach ${JSON.stringify(times)}`,
      FEED_DEADLINE_MS,
    );
  /** Waits until the page has been handed the readings the cloud holds now. */
  const pageCaughtUp = async () => pageReached(await cloudFeedTimes());
  /**
   * Moves both clocks on by `ms` and waits until the page has the readings of the new time;
   * answers the cloud's new now.
   */
  const moveOn = async (ms) => {
    const { now_ms: nowMs } = await cloud.admin("/_local/sim/advance", { ms });
    await page.clock.fastForward(ms);
    await pageCaughtUp();
    return nowMs;
  };
  const pageNow = () => page.evaluate(() => Date.now());
  return {
    cloudFeedTimes,
    pageReached,
    pageCaughtUp,
    moveOn,
    /** Moves both clocks on in steps until `done()` holds or `limitMs` were moved; answers the ms moved. */
    async moveOnUntil(done, limitMs, stepMs = CLOCK_STEP_MS) {
      let movedMs = 0;
      while (movedMs < limitMs && !(await done())) {
        const step = Math.min(stepMs, limitMs - movedMs);
        await moveOn(step);
        movedMs += step;
      }
      return movedMs;
    },
    /** Moves both clocks on in steps until the page's clock reads at least `pageMs`. */
    async moveOnTo(pageMs) {
      for (let rest = pageMs - (await pageNow()); rest > 0; rest = pageMs - (await pageNow()))
        await moveOn(Math.min(CLOCK_STEP_MS, Math.ceil(rest)));
    },
    /**
     * Holds the page's clock at `pageMs` (moving the cloud's on as far) while `look` reads the
     * page once it has the readings of that time, then lets the clock run again; answers what
     * `look` answered. On a loaded machine the read then still sees the page at that moment.
     */
    async heldAt(pageMs, look) {
      const ms = Math.ceil(pageMs - (await pageNow()));
      if (ms < 1) throw new Error(`the page's clock is already ${-ms} ms past ${pageMs}`);
      await cloud.admin("/_local/sim/advance", { ms });
      await page.clock.pauseAt(pageMs);
      try {
        await pageCaughtUp();
        return await look();
      } finally {
        await page.clock.resume();
      }
    },
    /** Waits until the page has been handed `gateway`'s first reading written after `cloudMs`. */
    async readingAfter(gateway, cloudMs) {
      const t = await pollUntil(
        () => read(`/live/${gateway}/t.json`),
        (time) => time > cloudMs,
        `${gateway}'s first reading after ${cloudMs}`,
        FEED_DEADLINE_MS,
      );
      await pageReached({ [gateway]: t });
      return t;
    },
    /** Forces a simulator scenario and waits until the page has the gateway's next reading. */
    async forced(request) {
      const { sim_now_ms: forcedAt } = await cloud.admin("/_local/sim/scenario", request);
      return this.readingAfter(request.gateway_uid, forcedAt);
    },
  };
}
