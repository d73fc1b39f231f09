// What the suite does to the local cloud from outside the page: another client's calls,
// the admin's document writes and forced simulator states.
import assert from "node:assert/strict";
import { passwordSignIn } from "../harness.mjs";

export async function passwordToken(cloud, account) {
  const body = await passwordSignIn(cloud, account);
  assert.ok(body.idToken, `signed in as ${account.email}`);
  return body.idToken;
}

/** POSTs a function call as the holder of `token`; fails the test on a refusal. */
export async function callFunction(cloud, token, name, body) {
  const res = await fetch(`${cloud.origin}/functions/${name}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
    body: JSON.stringify(body),
  });
  const answer = await res.json();
  assert.equal(res.status, 200, `${name}: ${JSON.stringify(answer)}`);
  return answer;
}

export const writeDocuments = (cloud, ops) => cloud.admin("/_local/docstore/commit", { ops });

export const force = (cloud, request) => cloud.admin("/_local/sim/scenario", request);

/** "HH:MM" of an instant in a zone. */
export function zonedClock(ms, timeZone) {
  return new Intl.DateTimeFormat("en-GB", {
    timeZone,
    hour: "2-digit",
    minute: "2-digit",
    hourCycle: "h23",
  }).format(ms);
}

/** "HH:MM" a whole number of minutes after the zoned clock of `ms`, on the 24-hour dial. */
export function clockAfter(ms, timeZone, minutes) {
  const [h, m] = zonedClock(ms, timeZone).split(":").map(Number);
  const total = (((h * 60 + m + minutes) % 1440) + 1440) % 1440;
  return `${String(Math.floor(total / 60)).padStart(2, "0")}:${String(total % 60).padStart(2, "0")}`;
}

/** Polls `read` until it answers something `accept` takes; answers that. */
export async function pollUntil(read, accept, what, timeoutMs = 20000) {
  const until = Date.now() + timeoutMs;
  let last;
  while (Date.now() < until) {
    last = await read();
    if (accept(last)) return last;
    await new Promise((r) => setTimeout(r, 200));
  }
  assert.fail(`${what}: still ${JSON.stringify(last)?.slice(0, 2000)} after ${timeoutMs} ms`);
}

/** Polls the page until `read` (run there with `arg`) answers something `accept` takes. */
export const waitInPage = (page, read, accept, what, timeoutMs = 20000, arg = undefined) =>
  pollUntil(() => page.evaluate(read, arg), accept, what, timeoutMs);
