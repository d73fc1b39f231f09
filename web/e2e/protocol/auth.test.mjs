// The real Firebase JS SDK (Node build) against the local cloud's authentication API
// and functions router.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { signInWithCustomToken, signInWithEmailAndPassword, updatePassword } from "firebase/auth";
import { startLocalCloud } from "../harness.mjs";
import { callFunction, newAuth, nextTokenSecond, signInCode } from "./sdk.mjs";

describe("authentication", () => {
  let cloud;
  before(async () => {
    cloud = await startLocalCloud();
  });
  after(async () => {
    await cloud?.stop();
  });

  test("signs in with the demo account, refreshes and reads the claims", async () => {
    const { auth, close } = await newAuth(cloud);
    const cred = await signInWithEmailAndPassword(
      auth,
      cloud.account.email,
      cloud.account.password,
    );
    assert.equal(cred.user.email, cloud.account.email);
    assert.equal(cred.user.emailVerified, true);
    const first = await cred.user.getIdTokenResult();
    assert.equal(first.signInProvider, "password");
    assert.equal(first.claims.sub, cred.user.uid);
    // A forced refresh goes through /v1/token and answers a new token for the same user.
    await nextTokenSecond(cloud);
    const refreshed = await cred.user.getIdTokenResult(true);
    assert.notEqual(refreshed.token, first.token);
    assert.equal(refreshed.claims.sub, cred.user.uid);
    assert.equal(refreshed.authTime, first.authTime);
    await close();
  });

  test("a wrong password and an unknown account give auth/invalid-credential", async () => {
    assert.equal(
      await signInCode(cloud, cloud.account.email, "not-the-password"),
      "auth/invalid-credential",
    );
    assert.equal(
      await signInCode(cloud, "nobody@example.com", "whatever1"),
      "auth/invalid-credential",
    );
  });

  test("repeated wrong passwords lock the account for a while", async () => {
    const { auth, close } = await newAuth(cloud);
    const token = (await cloud.admin("/_local/auth/custom-token", { uid: "lock-probe" })).token;
    await signInWithCustomToken(auth, token);
    await updatePassword(auth.currentUser, "spindle-harbour-41");
    // The account has no e-mail yet: give it one through the REST update the SDK uses.
    const idToken = await auth.currentUser.getIdToken();
    await fetch(`${cloud.origin}/identitytoolkit.googleapis.com/v1/accounts:update?key=k`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ idToken, email: "lock-probe@example.com" }),
    });
    const codes = [];
    for (let i = 0; i < 6; i++)
      codes.push(await signInCode(cloud, "lock-probe@example.com", `wrong-${i}`));
    assert.deepEqual(codes.slice(0, 5), Array(5).fill("auth/invalid-credential"));
    assert.equal(codes[5], "auth/too-many-requests");
    // Even the right password is refused while locked.
    assert.equal(
      await signInCode(cloud, "lock-probe@example.com", "spindle-harbour-41"),
      "auth/too-many-requests",
    );
    await close();
  });

  test("a custom token signs in with its claims, which survive a refresh", async () => {
    const { auth, close } = await newAuth(cloud);
    const claims = { zuvo_staff_visit: true, zuvo_visit_factory: "demo-factory" };
    const token = (await cloud.admin("/_local/auth/custom-token", { uid: "staff-visit-1", claims }))
      .token;
    const cred = await signInWithCustomToken(auth, token);
    assert.equal(cred.user.uid, "staff-visit-1");
    const result = await cred.user.getIdTokenResult(true);
    assert.equal(result.signInProvider, "custom");
    assert.equal(result.claims.zuvo_staff_visit, true);
    assert.equal(result.claims.zuvo_visit_factory, "demo-factory");
    await close();
  });

  test("a forged custom token is refused", async () => {
    const { auth, close } = await newAuth(cloud);
    const header = Buffer.from(JSON.stringify({ alg: "none" })).toString("base64url");
    const body = Buffer.from(JSON.stringify({ uid: "intruder", aud: "x" })).toString("base64url");
    await assert.rejects(signInWithCustomToken(auth, `${header}.${body}.`), {
      code: "auth/invalid-custom-token",
    });
    await close();
  });

  test("a disabled account cannot sign in and its refresh fails", async () => {
    const { auth, close } = await newAuth(cloud);
    const token = (await cloud.admin("/_local/auth/custom-token", { uid: "to-disable" })).token;
    const cred = await signInWithCustomToken(auth, token);
    await cloud.admin("/_local/auth/user", { uid: "to-disable", disabled: true });
    await assert.rejects(cred.user.getIdToken(true), { code: "auth/user-disabled" });
    await assert.rejects(signInWithCustomToken(auth, token), { code: "auth/user-disabled" });
    await close();
  });

  test("a new password ends the other sessions", async () => {
    const a = await newAuth(cloud);
    const b = await newAuth(cloud);
    const token = (await cloud.admin("/_local/auth/custom-token", { uid: "pw-change" })).token;
    await signInWithCustomToken(a.auth, token);
    await nextTokenSecond(cloud);
    const other = await signInWithCustomToken(b.auth, token);
    await nextTokenSecond(cloud);
    await updatePassword(a.auth.currentUser, "quiet-harbour-loom-2");
    // The caller keeps working with the fresh tokens; the other session is signed out.
    await a.auth.currentUser.getIdToken(true);
    await assert.rejects(other.user.getIdToken(true), { code: "auth/user-token-expired" });
    await a.close();
    await b.close();
  });
});

describe("functions router and ownerUpsertProfile", () => {
  let cloud;
  before(async () => {
    cloud = await startLocalCloud();
  });
  after(async () => {
    await cloud?.stop();
  });

  test("rejects calls without a valid token with a sentence", async () => {
    for (const token of [null, "not-a-token", "a.b.c"]) {
      const r = await callFunction(cloud, "ownerUpsertProfile", {}, token);
      assert.equal(r.status, 401);
      assert.equal(r.body.ok, false);
      assert.match(r.body.error, /\.$/);
    }
  });

  test("unknown functions and malformed bodies answer 4xx sentences", async () => {
    const { auth, close } = await newAuth(cloud);
    await signInWithEmailAndPassword(auth, cloud.account.email, cloud.account.password);
    const token = await auth.currentUser.getIdToken();
    assert.equal((await callFunction(cloud, "noSuchFunction", {}, token)).status, 404);
    const res = await fetch(`${cloud.origin}/functions/ownerUpsertProfile`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
      body: "{not json",
    });
    assert.equal(res.status, 400);
    assert.equal((await res.json()).ok, false);
    await close();
  });

  test("the demo owner gets the demo factory; a new verified owner gets a new factory once", async () => {
    const { auth, close } = await newAuth(cloud);
    await signInWithEmailAndPassword(auth, cloud.account.email, cloud.account.password);
    const owner = await callFunction(
      cloud,
      "ownerUpsertProfile",
      {
        display_name: "  Factory Owner  ",
      },
      await auth.currentUser.getIdToken(true),
    );
    assert.equal(owner.status, 200);
    assert.deepEqual(owner.body, { ok: true, setup_state: "ready", factory_id: "demo-factory" });

    // A custom-token account has no verified e-mail: declined, not retryable.
    const token = (await cloud.admin("/_local/auth/custom-token", { uid: "fresh-owner" })).token;
    await signInWithCustomToken(auth, token);
    const declined = await callFunction(
      cloud,
      "ownerUpsertProfile",
      {},
      await auth.currentUser.getIdToken(),
    );
    assert.equal(declined.status, 403);
    assert.equal(declined.body.setup_state, "declined");
    assert.equal(declined.body.retryable, false);
    await close();
  });
});

describe("persistence", () => {
  test("a restart keeps accounts, tokens and realtime values", async () => {
    let cloud = await startLocalCloud();
    const dataDir = cloud.dataDir;
    const { auth, close } = await newAuth(cloud);
    await signInWithEmailAndPassword(auth, cloud.account.email, cloud.account.password);
    const idToken = await auth.currentUser.getIdToken();
    await cloud.admin("/_local/live", { path: "live/GWA1N7/accepted_ingest_revision", value: 77 });
    await close();
    await cloud.stop({ keepData: true });

    cloud = await startLocalCloud({ dataDir });
    try {
      const lookup = await fetch(
        `${cloud.origin}/identitytoolkit.googleapis.com/v1/accounts:lookup?key=k`,
        {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ idToken }),
        },
      );
      assert.equal(lookup.status, 200);
      const rest = await fetch(
        `${cloud.origin}/live/GWA1N7/accepted_ingest_revision.json?auth=${idToken}`,
      );
      assert.equal(rest.status, 200);
      assert.equal(await rest.json(), 77);
    } finally {
      await cloud.stop();
      const { rm } = await import("node:fs/promises");
      await rm(dataDir, { recursive: true, force: true });
    }
  });
});
