// The real desktop app against a local cloud on a free port: the shell is pointed
// at it at run time, the demo owner signs in through the sign-in form, and the
// simulated factory's Live floor follows the simulator.
//   node signin.mjs SHELL_BINARY
import { startLocalCloud } from "../harness.mjs";
import { checks, shellSession, startWebDriver, until, webDriver } from "./webdriver.mjs";

const [shell] = process.argv.slice(2);
const { check, finish } = checks();

const cloud = await startLocalCloud({ simulate: true, readyTimeoutMs: 60000 });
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

  const tileTexts = () => session.run(`arguments[0]([...document.querySelectorAll(".zuvo-floor-map button")].map((b) => b.textContent))`);
  const floorShown = await until(async () => (await tileTexts()).length === 40, 30000);
  check("the Live floor shows the demo factory's 40 machines", floorShown, JSON.stringify((await tileTexts()).slice(0, 3)));
  await cloud.admin("/_local/sim/scenario", { gateway_uid: "GWA1N7", node_id: "A02", scenario: "fault", fault: "needle", duration_ms: 120000 });
  const faultShown = await until(async () => (await tileTexts()).some((t) => t.startsWith("A-02") && t.includes("Fault")), 12000);
  check("a fault forced by the simulator reaches the floor within one feed cycle", faultShown, JSON.stringify((await tileTexts()).filter((t) => t.startsWith("A-02"))));
} finally {
  await session.end();
  driver.stop();
  await cloud.stop();
}

finish();
