// The Reports page's steps in the desktop app that its end-to-end suite and the preview
// benchmark share: buttons found by their text, and a first report asked for the previous shift.
import { sendSignInForm, snoozePasskeyOffer, until } from "./webdriver.mjs";

export const REPORT_DIALOG = '[data-modal-kind="reportCfg"]';

/** Helpers bound to one shell session. */
export function reportsPage(session) {
  /** Clicks the first enabled button under `scope` whose text holds `label` (icons are text too). */
  const clickButton = (scope, label) =>
    session.run(`const done = arguments[0];
      const button = [...document.querySelectorAll(${JSON.stringify(`${scope} button, ${scope} [role="button"]`)})]
        .find((b) => b.textContent.includes(${JSON.stringify(label)}) && !b.disabled);
      if (button) button.click();
      done(button !== undefined);`);
  const textOf = (css) =>
    session.run(`arguments[0](document.querySelector(${JSON.stringify(css)})?.textContent ?? "")`);
  return { clickButton, textOf };
}

/**
 * Signs the owner in, from a profile that said "Not now" to the passkey offer (which would cover
 * the workspace); each step goes through `check(name, ok, detail)`.
 */
export async function signInOwner(wd, session, cloud, check) {
  check(
    "the sign-in form shows",
    await until(() => session.present('input[type="email"]'), 20000),
    "no e-mail field",
  );
  await snoozePasskeyOffer(session, cloud);
  await sendSignInForm(wd, session, cloud.account);
  check(
    "the owner reaches the workspace",
    await until(() => session.present('[data-testid="workspace-shell"]'), 30000),
    "no workspace",
  );
}

/** Opens "Overall Report" from the rail's Reports row of the signed-in workspace. */
export async function openOverallReportFromRail(session, check) {
  const { clickButton } = reportsPage(session);
  check(
    "the rail's Reports row opens the catalogue",
    (await until(() => clickButton("nav", "Reports"), 10000)) &&
      (await until(() => clickButton("", "Overall Report"), 30000)),
    await session.run(`arguments[0](document.body.innerText.slice(0, 600))`),
  );
}

/** Signs the owner in and opens "Overall Report". */
export async function openOverallReport(wd, session, cloud, check) {
  await signInOwner(wd, session, cloud, check);
  await openOverallReportFromRail(session, check);
}

/**
 * In the open set-up dialog: "Previous shift", then "Generate preview", clicked until the dialog
 * closes for the preview (a click before the dialog has taken the shift starts nothing).
 */
export async function generatePreviousShift(session, check) {
  const { clickButton } = reportsPage(session);
  check(
    '"Previous shift", then "Generate preview"',
    (await until(() => clickButton(REPORT_DIALOG, "Previous shift"), 20000)) &&
      (await until(
        async () =>
          !(await session.present(REPORT_DIALOG)) ||
          ((await clickButton(REPORT_DIALOG, "Generate preview")) &&
            !(await session.present(REPORT_DIALOG))),
        20000,
      )),
    "the set-up dialog did not offer them, or stayed open",
  );
}
