// The real desktop app against a local cloud on a free port: the shell is pointed
// at it at run time, the demo owner signs in through the sign-in form, and the
// workspace appears.
//   node signin.mjs SHELL_BINARY
import { startLocalCloud } from "../harness.mjs";
import { checks, shellSession, startWebDriver, until, webDriver } from "./webdriver.mjs";

const [shell] = process.argv.slice(2);
const { check, finish } = checks();

const cloud = await startLocalCloud();
const driver = await startWebDriver({ ZUVO_LOCAL_CLOUD_ORIGIN: cloud.origin });
const wd = webDriver(driver.url);
const session = await shellSession(wd, shell);
const element = async (css) => Object.values(await wd("POST", `/session/${session.sid}/element`, { using: "css selector", value: css }))[0];
const present = (css) => session.run(`arguments[0](document.querySelector(${JSON.stringify(css)}) !== null)`);

try {
  const origin = await session.run(`arguments[0](globalThis.__ZUVO_LOCAL_CLOUD__ ?? null)`);
  check("the page is told the local cloud's run-time origin", origin === cloud.origin, String(origin));

  check("the sign-in form shows", await until(() => present('input[type="email"]'), 20000), "no e-mail field");
  await wd("POST", `/session/${session.sid}/element/${await element('input[type="email"]')}/value`, { text: cloud.account.email });
  await wd("POST", `/session/${session.sid}/element/${await element('input[type="password"]')}/value`, { text: cloud.account.password });
  await wd("POST", `/session/${session.sid}/element/${await element('button[type="submit"]')}/click`, {});
  const signedIn = await until(() => present('[data-testid="workspace-shell"]'), 30000);
  const text = signedIn ? "" : await session.run(`arguments[0](document.body.innerText.slice(0, 600))`);
  check("the demo owner signs in through the form and reaches the workspace", signedIn, text);
} finally {
  await session.end();
  driver.stop();
  await cloud.stop();
}

finish();
