// Desktop end-to-end: the real shell, driven by WebKitWebDriver, saves a real PDF through
// the real bridge and the report-files commands into a temporary folder. Under the driver
// the shell answers its Save As panel with ZUVO_TEST_DIALOG_ANSWER instead of showing it.
// Then the same PDF goes to the real print panel, which ending the session closes.
//   node web/e2e/desktop-report-save.mjs SHELL_BINARY WORK_DIR
import { execFileSync } from "node:child_process";
import {
  mkdirSync,
  readFileSync,
  readdirSync,
  realpathSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { drivenShell, until } from "./desktop/webdriver.mjs";

const [shellBinary, work] = process.argv.slice(2);
const outDir = join(work, "reports out");
mkdirSync(outDir, { recursive: true });
const target = join(outDir, "Shift A.pdf");

// A small, well-formed one-page PDF with a correct cross-reference table.
function makePdf() {
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
    null,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  ];
  const stream = "BT /F1 24 Tf 72 760 Td (Shift A report) Tj ET";
  objects[3] = `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`;
  let text = "%PDF-1.4\n";
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(text.length);
    text += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) text += `${String(offset).padStart(10, "0")} 00000 n \n`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(text, "latin1");
}

// Names of the windows on the virtual display.
function windowNames() {
  try {
    return execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  } catch {
    return "";
  }
}

/** A shot of the screen once its picture has settled: two alike, more than a flat window. */
async function settledShot() {
  let previous = Buffer.alloc(0);
  let shot = previous;
  await until(() => {
    [previous, shot] = [shot, execFileSync("import", ["-window", "root", "png:-"])];
    const colours = Number(execFileSync("identify", ["-format", "%k", "png:-"], { input: shot }));
    return shot.equals(previous) && colours > 16;
  }, 20000);
  return shot;
}

async function main() {
  // The page has rendered, so the bridge the shell puts in before its scripts is there.
  const { session: shellTab, stop } = await drivenShell(shellBinary, undefined, {
    ZUVO_TEST_DIALOG_ANSWER: target,
  });
  try {
    const script = shellTab.run;

    const pdf = makePdf();
    const result = await script(
      `const [bytes, done] = arguments;
       const shell = window.__ZUVO_SHELL__;
       const files = (name, args) => shell.invoke('plugin:report-files|' + name, args);
       const refusal = (promise) => promise.then(() => null, (e) => String(e && e.message ? e.message : e));
       (async () => {
         const session = await files('begin_session', {});
         const saved = await files('save_report', {
           session, format: 'pdf', suggestedName: 'Shift A', bytes: new Uint8Array(bytes), saveAs: true });
         const destination = await files('get_destination', { session });
         const invalid = await refusal(files('save_report', {
           session, format: 'pdf', suggestedName: 'x', bytes: new Uint8Array([80, 75, 3, 4, 0, 0, 0, 0]) }));
         await files('end_session', { session });
         const ended = await refusal(files('get_destination', { session }));
         return { saved, destination, invalid, ended };
       })().then((value) => done({ value }), (e) => done({ error: String(e && e.message ? e.message : e) }));`,
      [Array.from(pdf)],
    );
    assert.equal(result.error, undefined, `the page's calls failed: ${result.error}`);
    const { saved, destination, invalid, ended } = result.value;
    const folder = realpathSync(outDir);
    assert.equal(saved.outcome, "saved");
    assert.equal(saved.filename, "Shift A.pdf");
    assert.equal(saved.folder, folder);
    assert.equal(saved.verified, true);
    assert.match(saved.token, /^[0-9a-f]+-[0-9a-f]+$/);
    assert.deepEqual(Object.keys(saved).sort(), [
      "filename",
      "folder",
      "outcome",
      "token",
      "verified",
    ]);
    assert.deepEqual(destination, { folder, available: true });
    assert.equal(invalid, "The report file is invalid or exceeds the 128 MB local save limit.");
    assert.equal(ended, "The report session has ended. Reopen the report after signing in.");

    assert.ok(readFileSync(target).equals(pdf), "the saved file holds exactly the bytes sent");
    assert.equal(statSync(target).mode & 0o777, 0o600);
    assert.deepEqual(readdirSync(outDir), ["Shift A.pdf"]);
    const remembered = JSON.parse(
      readFileSync(
        join(process.env.XDG_CONFIG_HOME, "com.zuvo.vizedovarozov", "report-destination.json"),
        "utf8",
      ),
    );
    assert.equal(remembered.path, folder);
    console.log("desktop report save: a real PDF was saved through the bridge into", folder);

    // Printing: the panel comes up in its own window and goes when its session ends.
    const session = await script(
      `const done = arguments[0];
       const shell = window.__ZUVO_SHELL__;
       shell.invoke('plugin:report-files|begin_session', {}).then((session) => {
         window.__printed = shell.invoke('plugin:report-print|show_dialog', {
           session, bytes: new Uint8Array(window.__pdf), title: 'Shift\u0007 A' })
           .then(() => 'closed', (e) => String(e && e.message ? e.message : e));
         done(session);
       });`.replace("window.__pdf", JSON.stringify(Array.from(pdf))),
    );
    const shown = await until(
      () => /Print \\342\\200\\224 Shift A|Print — Shift A/.test(windowNames()),
      20000,
    );
    assert.ok(shown, 'the print window "Print — Shift A" came up');
    if (process.env.ZUVO_E2E_SHOT) writeFileSync(process.env.ZUVO_E2E_SHOT, await settledShot());
    const printed = await script(
      `const [session, done] = arguments;
       const shell = window.__ZUVO_SHELL__;
       shell.invoke('plugin:report-files|end_session', { session })
         .then(() => window.__printed, (e) => 'end_session: ' + String(e))
         .then(done);`,
      [session],
    );
    assert.equal(printed, "closed");
    console.log("desktop report print: the print panel opened and closed with its session");
  } finally {
    await stop();
  }
}

main().catch((error) => {
  console.error("desktop report save failed:", error.message);
  process.exit(1);
});
