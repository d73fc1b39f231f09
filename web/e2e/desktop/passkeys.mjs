// Passkeys in the desktop app, made and used through the system browser. After a password
// sign-in the app offers a passkey and hands its making to the web application's
// /passkey.html, which the opener gives to the system browser (a recorder here); the test opens
// that address in Chromium with the virtual authenticator and types the app's number. Signed
// out, "Use a passkey" hands the sign-in over the same way and the app reaches the workspace;
// once more with the browser marked as on another network, where the app takes the page's
// 6-digit code.
//   node passkeys.mjs SHELL_BINARY WORK_FOLDER
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { launchBrowser, startLocalCloud } from "../harness.mjs";
import { pageWithAuthenticator, typeNumber } from "../passkeys/ceremony.mjs";
import { checks, drivenShell, elementOf, sendSignInForm, until } from "./webdriver.mjs";

const [shell, work] = process.argv.slice(2);
const { check, finish } = checks();
const HANDOFF_ADDRESS = /^http:\/\/localhost:\d+\/passkey\.html#h=[0-9a-f]{32}$/;

const [cloud, browser] = await Promise.all([startLocalCloud(), launchBrowser()]);
const {
  wd,
  session,
  stop: endShell,
} = await drivenShell(shell, undefined, { ZUVO_LOCAL_CLOUD_ORIGIN: cloud.origin });
const { present, run } = session;

/** Addresses the app handed to the system browser, oldest first. */
const opened = () =>
  readFile(join(work, "opened.txt"), "utf8").then(
    (text) => text.split("\n").filter(Boolean),
    () => [],
  );
// A button by its words; an icon's name may come before them.
const clickButton = (name) =>
  run(`const done = arguments[0];
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim().endsWith(${JSON.stringify(name)}));
    button?.click();
    done(Boolean(button));`);
const shownNumber = () =>
  run(`const label = document.querySelector('[aria-label^="The number is "]')?.getAttribute("aria-label");
    arguments[0](label ? Number(label.replace("The number is ", "").replace(/ /g, "")) : null);`);
const bodyText = () => run(`arguments[0](document.body.innerText.slice(0, 600))`);

/** The address the app handed the browser after the `seen` earlier ones, and the number shown. */
async function handedOff(seen) {
  let number = null;
  await until(async () => (number = await shownNumber()) !== null, 20000);
  let address;
  await until(async () => (address = (await opened())[seen]) !== undefined, 10000);
  check(
    "the system browser is handed the web application's /passkey.html on localhost",
    HANDOFF_ADDRESS.test(address ?? ""),
    JSON.stringify(await opened()),
  );
  return number !== null && HANDOFF_ADDRESS.test(address ?? "") ? { number, address } : null;
}

/** The account page's "Sign out", back to the full sign-in form. */
async function signOut() {
  // The rail's user card opens the Account screen (the desktop app keeps no address).
  await run(
    `document.querySelector('[aria-label$="Open your account"]')?.click(); arguments[0](null)`,
  );
  // Signed out, the screen offers the saved account; the passkey is on the full form.
  const signedOut =
    (await until(() => clickButton("Sign out"), 10000)) &&
    (await until(() => clickButton("Sign in with a different account"), 20000)) &&
    (await until(() => present('input[type="email"]'), 10000));
  check("the account page signs out to the sign-in screen", signedOut, await bodyText());
  return signedOut;
}

const dialogShown = (title) =>
  run(
    `arguments[0]([...document.querySelectorAll('[role="dialog"] h2')].some((h) => h.textContent === ${JSON.stringify(title)}))`,
  );

try {
  // A password sign-in is offered a passkey, made in the browser the app opens.
  await until(() => present('input[type="email"]'), 20000);
  await sendSignInForm(wd, session, cloud.account);
  const offered = await until(() => dialogShown("Sign in faster next time"), 40000);
  check("after a password sign-in the app offers a passkey", offered, await bodyText());
  let credential = null;
  const add = offered && (await clickButton("Add a passkey")) && (await handedOff(0));
  if (add) {
    const context = await browser.newContext();
    try {
      const { page, held } = await pageWithAuthenticator(context);
      await page.goto(add.address);
      await page.getByRole("heading", { name: "Make your Zuvo passkey" }).waitFor();
      await typeNumber(page, add.number, "Passkey added.");
      credential = await held();
    } finally {
      await context.close();
    }
  }
  const added = await until(() => dialogShown("Passkey added"), 20000);
  check(
    "the offer's browser makes the passkey and the app says so",
    added && credential !== null,
    await bodyText(),
  );

  if (added) await clickButton("Done");

  for (const otherNetwork of [false, true]) {
    if (!added || !(await signOut())) break;
    const way = otherNetwork ? " through the page's 6-digit code" : "";
    const pressed = await until(() => clickButton("Use a passkey"), 20000);
    const handoff = pressed && (await handedOff(otherNetwork ? 2 : 1));
    check(
      `"Use a passkey" hands the sign-in to the browser${way}`,
      Boolean(handoff),
      await bodyText(),
    );
    if (!handoff) break;
    if (otherNetwork)
      await cloud.admin("/_local/auth/passkey-other-network", {
        h: handoff.address.split("#h=")[1],
      });

    const context = await browser.newContext();
    try {
      const { page, held } = await pageWithAuthenticator(context, credential);
      await page.goto(handoff.address);
      await page.getByRole("heading", { name: "Sign in to Zuvo" }).waitFor();
      if (otherNetwork) {
        await typeNumber(page, handoff.number, "Type this code in the Zuvo app:");
        const code = (await page.locator("#code").textContent()).trim();
        await until(() => present("input.zuvo-otp-box"), 10000);
        const first = await elementOf(wd, session, "input.zuvo-otp-box");
        await wd("POST", `/session/${session.sid}/element/${first}/value`, { text: code });
      } else {
        await typeNumber(page, handoff.number, "Passkey confirmed.");
      }
      credential = await held();
    } finally {
      await context.close();
    }
    const signedIn = await until(() => present('[data-testid="workspace-shell"]'), 30000);
    check(`the desktop app signs in with the passkey${way}`, signedIn, await bodyText());
    if (!signedIn) break;
  }
} finally {
  await endShell();
  await browser.close();
  await cloud.stop();
}

finish();
