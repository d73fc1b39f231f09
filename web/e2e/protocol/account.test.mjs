// The account functions and the local mailbox, through HTTP and the real SDK (Node).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { signInWithCustomToken, signInWithEmailAndPassword } from "firebase/auth";
import { startLocalCloud } from "../harness.mjs";
import { callFunction as call, newAuth, nextTokenSecond, signInCode } from "./sdk.mjs";

const STRONG = "long winter evening by the loom";

async function signedIn(cloud, email, password) {
  const { auth, close } = await newAuth(cloud);
  await signInWithEmailAndPassword(auth, email, password);
  return { auth, user: auth.currentUser, close };
}

async function mailTo(cloud, email) {
  const res = await fetch(`${cloud.origin}/_local/mailbox?to=${encodeURIComponent(email)}`, {
    headers: { "X-Zuvo-Local-Key": cloud.adminKey },
  });
  assert.equal(res.status, 200);
  return (await res.json()).messages;
}

describe("account functions", () => {
  let cloud;
  before(async () => {
    cloud = await startLocalCloud();
  });
  after(async () => {
    await cloud?.stop();
  });

  test("the mailbox needs the local admin key", async () => {
    const res = await fetch(`${cloud.origin}/_local/mailbox`);
    assert.equal(res.status, 403);
  });

  test("a password reset through the mailbox link", async () => {
    const email = "reset-me@example.com";
    await cloud.admin("/_local/auth/create-user", {
      email,
      password: "old-password-1",
      verified: true,
    });
    const first = await call(cloud, "sendCustomPasswordResetEmail", {
      email: `  ${email.toUpperCase()} `,
    });
    assert.deepEqual(first, { status: 200, body: { ok: true } });
    const again = await call(cloud, "sendCustomPasswordResetEmail", { email });
    assert.equal(again.status, 429);
    assert.ok(again.body.retry_after_s > 0 && again.body.retry_after_s <= 60);
    // An unknown address gets the same answer and no mail.
    assert.deepEqual(
      await call(cloud, "sendCustomPasswordResetEmail", { email: "nobody@example.com" }),
      first,
    );
    assert.deepEqual(await mailTo(cloud, "nobody@example.com"), []);

    const [mail] = await mailTo(cloud, email);
    assert.equal(mail.kind, "password_reset");
    const form = await fetch(mail.link);
    assert.equal(form.status, 200);
    assert.match(await form.text(), /Choose a new password/);
    const code = new URL(mail.link).searchParams.get("oobCode");
    const post = (password) =>
      fetch(`${cloud.origin}/_local/auth/action`, {
        method: "POST",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
        body: new URLSearchParams({ mode: "resetPassword", oobCode: code, password }).toString(),
      });
    const weak = await post("short");
    assert.equal(weak.status, 400);
    assert.match(await weak.text(), /at least 12 characters/);
    assert.equal((await post(STRONG)).status, 200);
    assert.equal((await post(STRONG + " again")).status, 400, "the link works once");
    assert.equal(await signInCode(cloud, email, "old-password-1"), "auth/invalid-credential");
    assert.equal(await signInCode(cloud, email, STRONG), "ok");
  });

  test("e-mail verification through the mailbox link", async () => {
    const email = "verify-me@example.com";
    await cloud.admin("/_local/auth/create-user", { email, password: "pw-verify-1" });
    const s = await signedIn(cloud, email, "pw-verify-1");
    assert.equal(s.user.emailVerified, false);
    const sent = await call(
      cloud,
      "sendCustomVerificationEmail",
      {},
      await s.user.getIdToken(true),
    );
    assert.deepEqual(sent.body, { ok: true, already_verified: false });
    const [mail] = await mailTo(cloud, email);
    assert.equal((await fetch(mail.link)).status, 200);
    assert.equal((await fetch(mail.link)).status, 400, "a used link is refused");
    await s.user.reload();
    assert.equal(s.user.emailVerified, true);
    const again = await call(
      cloud,
      "sendCustomVerificationEmail",
      {},
      await s.user.getIdToken(true),
    );
    assert.equal(again.body.already_verified, true);
    await s.close();
  });

  test("change_password refuses weak passwords and signs the other sessions out", async () => {
    const { email, password } = cloud.account;
    const a = await signedIn(cloud, email, password);
    const b = await signedIn(cloud, email, password);
    const token = await a.user.getIdToken();
    const refused = await call(
      cloud,
      "accountSecurity",
      { action: "change_password", new_password: "zuvo zuvo zuvo zuvo" },
      token,
    );
    assert.equal(refused.status, 400);
    assert.equal(refused.body.code, "password_refused");
    assert.match(refused.body.error, /zuvo/);
    const wrong = await call(
      cloud,
      "accountSecurity",
      {
        action: "change_password",
        current_password: "not it",
        new_password: STRONG,
        sign_out_others: true,
      },
      token,
    );
    assert.equal(wrong.body.ok, false);
    await nextTokenSecond(cloud);
    const changed = await call(
      cloud,
      "accountSecurity",
      {
        action: "change_password",
        current_password: password,
        new_password: STRONG,
        sign_out_others: true,
      },
      token,
    );
    assert.deepEqual(changed.body, { ok: true, signed_out_others: true });
    await assert.rejects(b.user.getIdToken(true), { code: "auth/user-token-expired" });
    assert.equal(await signInCode(cloud, email, STRONG), "ok");
    await a.close();
    await b.close();
    cloud.account.password = STRONG;
  });

  test("status, report and sign_in_methods", async () => {
    const s = await signedIn(cloud, cloud.account.email, cloud.account.password);
    const token = await s.user.getIdToken();
    const device = {
      id: "device-aaaaaaaaaaaaaaaa",
      kind: "desktop",
      os: "linux",
      app_version: "1.0.6",
    };
    const status = (await call(cloud, "accountSecurity", { action: "status" }, token)).body;
    assert.equal(status.role, "owner");
    assert.deepEqual(status.recovery, {
      state: "none",
      email: null,
      pending_email: null,
      unproved_email: null,
      added_at: null,
      usable_from: null,
      resend_in_s: 0,
    });
    assert.equal(
      (await call(cloud, "accountSecurity", { action: "report", device }, token)).body.ok,
      true,
    );
    const methods = (
      await call(cloud, "accountSecurity", { action: "sign_in_methods", device }, token)
    ).body;
    assert.equal(methods.email, cloud.account.email);
    assert.equal(methods.recent[0].this_device, true);
    assert.equal(methods.recent[0].new_device, true);
    const unknown = await call(cloud, "accountSecurity", { action: "nope" }, token);
    assert.equal(unknown.status, 400);
    await s.close();
  });

  test("claimGateways answers per gateway; updateFactoryDisplayName checks the name", async () => {
    const owner = await signedIn(cloud, cloud.account.email, cloud.account.password);
    const token = await owner.user.getIdToken();
    const claimed = await call(
      cloud,
      "claimGateways",
      { gateway_ids: [" gws1a1 ", "NOPE42", "GWX9Z9", "GWA1N7"] },
      token,
    );
    assert.equal(claimed.status, 200);
    assert.deepEqual(
      claimed.body.results.map((r) => [r.gateway_id, r.status, r.reason]),
      [
        ["GWS1A1", "claimed", undefined],
        ["NOPE42", "refused", "gateway_not_recognized"],
        ["GWX9Z9", "refused", "gateway_revoked"],
        ["GWA1N7", "claimed", undefined],
      ],
    );
    // The claimed gateway is now readable over the realtime REST read.
    await cloud.admin("/_local/live", { path: "live/GWS1A1/accepted_ingest_revision", value: 3 });
    const rest = await fetch(
      `${cloud.origin}/live/GWS1A1/accepted_ingest_revision.json?auth=${token}`,
    );
    assert.equal(await rest.json(), 3);

    await cloud.admin("/_local/auth/create-user", {
      email: "second@example.com",
      password: "pw-second-1",
      verified: true,
    });
    const second = await signedIn(cloud, "second@example.com", "pw-second-1");
    const secondToken = await second.user.getIdToken();
    assert.equal(
      (await call(cloud, "ownerUpsertProfile", {}, secondToken)).body.setup_state,
      "ready",
    );
    const taken = await call(cloud, "claimGateways", { gateway_ids: ["GWS1A1"] }, secondToken);
    assert.equal(taken.body.results[0].reason, "already_claimed");
    assert.equal(
      (await call(cloud, "claimGateways", { gateway_ids: [] }, secondToken)).status,
      400,
    );

    assert.equal(
      (await call(cloud, "updateFactoryDisplayName", { factory_name: "   " }, token)).body.error,
      "Factory name cannot be empty.",
    );
    assert.deepEqual(
      (await call(cloud, "updateFactoryDisplayName", { factory_name: " Northfield Two " }, token))
        .body,
      { ok: true, factory_name: "Northfield Two" },
    );
    await owner.close();
    await second.close();
  });

  test("accountSignIn: an e-mail code signs in once, with limited tries", async () => {
    const email = "code-user@example.com";
    await cloud.admin("/_local/auth/create-user", {
      email,
      password: "pw-code-user-1",
      verified: false,
    });
    const device = {
      id: "device-bbbbbbbbbbbbbbbb",
      kind: "web",
      os: "linux",
      browser: "chrome",
      app_version: "1.0.6",
    };
    assert.deepEqual((await call(cloud, "accountSignIn", { action: "warm" })).body, { ok: true });
    const started = await call(cloud, "accountSignIn", { action: "code_start", email, device });
    assert.deepEqual(started.body, { ok: true, resend_in_s: 30, code_minutes: 10 });
    const soon = await call(cloud, "accountSignIn", { action: "code_start", email, device });
    assert.equal(soon.status, 429);
    assert.equal(soon.body.code, "too_many_tries");
    assert.ok(soon.body.retry_after_s > 0);

    const [mail] = await mailTo(cloud, email);
    assert.match(mail.code, /^\d{6}$/);
    const wrongCode = mail.code === "000000" ? "111111" : "000000";
    const wrong = await call(cloud, "accountSignIn", {
      action: "code_verify",
      email,
      code: wrongCode,
      device,
    });
    assert.equal(wrong.body.code, "wrong_code");
    assert.equal(wrong.body.tries_left, 4);
    const right = await call(cloud, "accountSignIn", {
      action: "code_verify",
      email,
      code: mail.code,
      device,
    });
    assert.equal(right.body.ok, true);
    const { auth, close } = await newAuth(cloud);
    const cred = await signInWithCustomToken(auth, right.body.token);
    assert.equal(cred.user.email, email);
    assert.equal(cred.user.emailVerified, true);
    await close();
    const reused = await call(cloud, "accountSignIn", {
      action: "code_verify",
      email,
      code: mail.code,
      device,
    });
    assert.equal(reused.body.code, "code_expired");
  });

  test("accountFirstSignIn: setup code, e-mail code through the mailbox, new password", async () => {
    const email = "new-hire@example.com";
    const { code } = await cloud.admin("/_local/auth/setup-code", {
      email,
      display_name: "Ravi Kumar",
    });
    assert.match(code, /^[23456789HKMRWXY]{8}$/);
    const first = (body) => call(cloud, "accountFirstSignIn", { email, ...body });
    const wrong = await first({
      action: "start",
      code: "22222222" === code ? "33333333" : "22222222",
    });
    assert.equal(wrong.body.code, "setup_code_wrong");
    const started = await first({ action: "start", code: code.toLowerCase() });
    assert.equal(started.status, 200);
    assert.equal(started.body.kind, "handover");
    assert.equal(started.body.display_name, "Ravi Kumar");
    const step_token = started.body.step_token;
    assert.equal((await first({ action: "resend", step_token })).status, 429);
    assert.equal(
      (await first({ action: "verify_email", step_token: "forged", email_code: "1" })).body.code,
      "step_expired",
    );
    assert.equal(
      (await first({ action: "set_password", step_token, password: STRONG })).body.code,
      "email_not_verified",
    );
    const [mail] = await mailTo(cloud, email);
    assert.equal(mail.kind, "setup_email_code");
    assert.equal(
      (await first({ action: "verify_email", step_token, email_code: "x" })).body.tries_left,
      4,
    );
    assert.deepEqual(
      (await first({ action: "verify_email", step_token, email_code: mail.code })).body,
      { ok: true },
    );
    const refused = await first({
      action: "set_password",
      step_token,
      password: "ravi kumar at the mill",
    });
    assert.equal(refused.body.code, "password_refused");
    assert.deepEqual((await first({ action: "set_password", step_token, password: STRONG })).body, {
      ok: true,
      kind: "handover",
    });
    assert.equal(await signInCode(cloud, email, STRONG), "ok");
    const again = await first({ action: "start", code });
    assert.equal(again.body.code, "already_finished");
    assert.equal(again.body.kind, "handover");
  });

  test("staff visit: a text/plain ticket signs in once; the page-hide beacon ends the visit", async () => {
    const { ticket } = await cloud.admin("/_local/staff/visit-ticket", {
      email: cloud.account.email,
      staff_email: "helper@zuvo.test",
      admin_url: "https://console.zuvo.test",
    });
    const redeem = () =>
      fetch(`${cloud.origin}/functions/staffVisit`, {
        method: "POST",
        headers: { "Content-Type": "text/plain;charset=UTF-8" },
        body: JSON.stringify({ action: "redeem_ticket", ticket }),
      });
    const first = await redeem();
    assert.equal(first.status, 200);
    const { token, admin_url } = await first.json();
    assert.equal(admin_url, "https://console.zuvo.test");
    const again = await redeem();
    assert.equal(again.status, 400);
    assert.equal((await again.json()).code, "ticket_used");

    const { auth, close } = await newAuth(cloud);
    try {
      await signInWithCustomToken(auth, token);
      const result = await auth.currentUser.getIdTokenResult();
      assert.equal(result.claims.zuvo_staff_email, "helper@zuvo.test");
      const idToken = result.token;
      const status = await call(cloud, "staffAccounts", { action: "factory_status" }, idToken);
      assert.equal(status.status, 200);
      assert.ok(status.body.gateways.length > 0);
      const owned = await call(cloud, "accountSecurity", { action: "secure_now" }, idToken);
      assert.equal(owned.body.code, "owner_only");

      const beacon = await fetch(`${cloud.origin}/functions/staffVisit`, {
        method: "POST",
        headers: { "Content-Type": "text/plain" },
        body: JSON.stringify({ action: "close", reason: "tab_closed", id_token: idToken }),
      });
      assert.equal((await beacon.json()).closed, true);
      const after = await call(cloud, "staffAccounts", { action: "factory_status" }, idToken);
      assert.equal(after.status, 401);
      assert.equal(after.body.code, "signed_out");
    } finally {
      await close();
    }
  });

  test("a phone hand-off signs in once", async () => {
    const { handoff_id } = await cloud.admin("/_local/auth/phone-handoff", {
      email: cloud.account.email,
    });
    const first = await call(cloud, "consumeMobileDashboardHandoff", { handoffId: handoff_id });
    assert.equal(first.status, 200);
    const { auth, close } = await newAuth(cloud);
    try {
      await signInWithCustomToken(auth, first.body.token);
      assert.equal(auth.currentUser.email, cloud.account.email);
    } finally {
      await close();
    }
    const again = await call(cloud, "consumeMobileDashboardHandoff", { handoffId: handoff_id });
    assert.equal(again.body.code, "handoff_used");
  });
});
