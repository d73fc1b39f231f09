// The desktop app signs in with a passkey through the system browser: "Use a passkey" hands
// the sign-in to the web application's /passkey.html, which the opener gives to the system
// browser (a recorder here); the test opens that address in Chromium with the virtual
// authenticator, types the app's number, and the desktop app reaches the workspace. Once more
// with the browser marked as on another network: the app takes the page's 6-digit code.
//   node passkeys.mjs SHELL_BINARY WORK_FOLDER
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { launchBrowser, startLocalCloud } from "../harness.mjs";
import { addPasskeyInBrowser, pageWithAuthenticator, typeNumber } from "../passkeys/ceremony.mjs";
import { checks, elementOf, shellSession, startWebDriver, until, webDriver } from "./webdriver.mjs";

const [shell, work] = process.argv.slice(2);
const { check, finish } = checks();
const HANDOFF_ADDRESS = /^http:\/\/localhost:\d+\/passkey\.html#h=[0-9a-f]{32}$/;

const [cloud, browser] = await Promise.all([startLocalCloud(), launchBrowser()]);
const driver = await startWebDriver({ ZUVO_LOCAL_CLOUD_ORIGIN: cloud.origin });
const wd = webDriver(driver.url);
const session = await shellSession(wd, shell);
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

/** "Use a passkey" on the sign-in screen: answers the address the browser got and the number. */
async function handOff(seen) {
  const pressed = await until(() => clickButton("Use a passkey"), 20000);
  let number = null;
  await until(async () => (number = await shownNumber()) !== null, 10000);
  let address;
  await until(async () => (address = (await opened())[seen]) !== undefined, 10000);
  return { pressed, number, address };
}

try {
  let credential = await addPasskeyInBrowser(cloud, browser);
  check("the owner has a passkey made on /passkey.html", credential !== null, "none held");

  for (const otherNetwork of [false, true]) {
    const way = otherNetwork ? " through the page's 6-digit code" : "";
    const { pressed, number, address } = await handOff(otherNetwork ? 1 : 0);
    check(
      `"Use a passkey" shows the hand-off's number${way}`,
      pressed && number !== null,
      await bodyText(),
    );
    check(
      "the system browser is handed the web application's /passkey.html on localhost",
      HANDOFF_ADDRESS.test(address ?? ""),
      JSON.stringify(await opened()),
    );
    if (!address) break;
    if (otherNetwork)
      await cloud.admin("/_local/auth/passkey-other-network", { h: address.split("#h=")[1] });

    const context = await browser.newContext();
    try {
      const { page, held } = await pageWithAuthenticator(context, credential);
      await page.goto(address);
      await page.getByRole("heading", { name: "Sign in to Zuvo" }).waitFor();
      if (otherNetwork) {
        await typeNumber(page, number, "Type this code in the Zuvo app:");
        const code = (await page.locator("#code").textContent()).trim();
        await until(() => present("input.zuvo-otp-box"), 10000);
        const first = await elementOf(wd, session, "input.zuvo-otp-box");
        await wd("POST", `/session/${session.sid}/element/${first}/value`, { text: code });
      } else {
        await typeNumber(page, number, "Passkey confirmed.");
      }
      credential = await held();
    } finally {
      await context.close();
    }
    const signedIn = await until(() => present('[data-testid="workspace-shell"]'), 30000);
    check(`the desktop app signs in with the passkey${way}`, signedIn, await bodyText());
    if (!signedIn) break;

    if (!otherNetwork) {
      // The rail's user card opens the Account screen (the desktop app keeps no address).
      await run(
        `document.querySelector('[aria-label$="Open your account"]')?.click(); arguments[0](null)`,
      );
      // Signed out, the screen offers the saved account; the passkey is on the full form.
      const signedOut =
        (await until(() => clickButton("Sign out"), 10000)) &&
        (await until(() => clickButton("Sign in with a different account"), 20000)) &&
        (await until(() => present('input[type="email"]'), 10000));
      check(
        "the account page signs out to the sign-in screen",
        signedOut,
        JSON.stringify(await bodyText()),
      );
      if (!signedOut) break;
    }
  }
} finally {
  await session.end();
  driver.stop();
  await browser.close();
  await cloud.stop();
}

finish();
