// The workspace's exports in the real desktop app, each saved through the native Save As and read
// back from the disk: the palette's fleet snapshot (the palette opened by the window's own Ctrl+K
// accelerator), and the speed chart's spreadsheet and picture. Under the driver the shell answers
// every Save As with the one path `target`, so each save is read before the next; the last is
// removed at the end.
import { existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { dirname } from "node:path";
import { inflateSync } from "node:zlib";
import { recordToastsAndChime } from "../alerts/floorWatch.mjs";
import { reportsPage } from "./reportsFlow.mjs";
import { typeInto, until } from "./webdriver.mjs";
import { pressKeys, windowsTitled } from "./x11.mjs";

const BOM = [0xef, 0xbb, 0xbf];
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
// The chart waits for the running shift's own minute history, which follows the fleet's.
const CHART_MS = 90000;
const MACHINE = "A-07";

/** The text after the byte-order mark, split into lines; null without the mark. */
function csvLines(bytes) {
  if (!BOM.every((b, i) => bytes[i] === b)) return null;
  return bytes.subarray(BOM.length).toString("utf8").split("\n");
}

/** The size, and whether the compressed rows hold exactly a whole picture of 8-bit pixels. */
function pngFacts(bytes) {
  if (!PNG_SIGNATURE.every((b, i) => bytes[i] === b)) return null;
  const facts = { width: 0, height: 0, whole: false, varied: false };
  let channels = 0;
  const rows = [];
  for (let at = PNG_SIGNATURE.length; at + 8 <= bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      facts.width = data.readUInt32BE(0);
      facts.height = data.readUInt32BE(4);
      channels = data[8] === 8 ? ({ 2: 3, 6: 4 }[data[9]] ?? 0) : 0;
    } else if (type === "IDAT") rows.push(data);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(rows));
  facts.whole = channels > 0 && raw.length === facts.height * (1 + facts.width * channels);
  // One flat colour compresses to a handful of byte values; a drawn chart uses many.
  facts.varied = new Set(raw.subarray(0, 1 << 20)).size > 32;
  return facts;
}

/**
 * Runs the three saves in the signed-in `session`; each step goes through `check(name, ok,
 * detail)`. `target` is the shell's answer to every Save As.
 */
export async function checkWorkspaceExports(wd, session, target, check) {
  const run = (script) => session.run(script);
  const { clickButton: clickIn, textOf } = reportsPage(session);
  // Floor toasts may push a save's toast out of sight quickly, so every toast shown is recorded.
  await run(`(${recordToastsAndChime})(); arguments[0](null)`);
  const toastShown = (text) =>
    run(`arguments[0](globalThis.__zuvoToasts.some((t) => t.includes(${JSON.stringify(text)})))`);
  const whatShows = () =>
    run(`arguments[0]({ toasts: globalThis.__zuvoToasts,
      dialog: document.querySelector('[role="dialog"], [role="alertdialog"]')?.textContent ?? null })`);
  const [window] = await windowsTitled("Zuvo Vizedov Arozov");
  const palette = '[data-zuvo="palette-input"]';
  const openPalette = async () => {
    await pressKeys(window, "ctrl+k");
    return until(() => session.present(palette));
  };
  /**
   * Removes the last file, runs `save` and answers the new file once it is on disk and `toast`
   * was shown; else what the page showed, as the detail of the failed check.
   */
  const saved = async (save, toast) => {
    rmSync(target, { force: true });
    const started = await save();
    const done =
      started && (await until(async () => existsSync(target) && (await toastShown(toast)), 30000));
    if (done) return { bytes: readFileSync(target), detail: "" };
    return { bytes: null, detail: JSON.stringify({ started, ...(await whatShows()) }) };
  };
  const head = (file, length) =>
    file.bytes ? file.bytes.subarray(0, length).toString("utf8") : file.detail;

  // With forty machines Live tells once that the cards moved; the notice covers the workspace.
  check(
    'the one-time notice of the moved cards is put away with "Got it"',
    (await until(() => clickIn(".zuvo-dialog-backdrop", "Got it"), 20000)) &&
      (await until(async () => !(await session.present(".zuvo-dialog-backdrop")))),
    "no notice, or it stayed",
  );
  check("Ctrl+K on the window opens the palette", await openPalette(), "no palette");
  await typeInto(wd, session, palette, "csv");
  const snapshot = await saved(
    () => until(() => clickIn('[data-testid="palette-results"]', "Export fleet snapshot (CSV)")),
    "40 machines exported",
  );
  const rows = snapshot.bytes && csvLines(snapshot.bytes);
  check(
    "the fleet snapshot on disk: the mark, its header and one row per machine",
    rows !== null &&
      rows[0] === "# Zuvo Vizedov Arozov - Fleet snapshot" &&
      /^Machine,Node ID,Gateway,Status,RPM,/.test(rows[6]) &&
      rows.length === 7 + 40 &&
      rows.some((line) => line.startsWith(`${MACHINE},A07,`)),
    head(snapshot, 600),
  );

  check("the palette opens again", await openPalette(), "no palette");
  await typeInto(wd, session, palette, `${MACHINE}\uE007`);
  const name = () => textOf('[data-testid="machine-name"]');
  check(
    `the machine's name and Enter open ${MACHINE}'s page`,
    await until(async () => (await name()) === MACHINE, 10000),
    await name(),
  );
  check(
    "its speed chart draws the running shift",
    await until(
      () =>
        run(`arguments[0]((document.querySelector(".zuvo-chart-plot .zuvo-chart-line")
          ?.getAttribute("d") ?? "").length > 20)`),
      CHART_MS,
    ),
    "no line",
  );
  const fromMenu = (item) => async () =>
    (await until(() => clickIn(".zuvo-chart-export", "Export"), 10000)) &&
    (await until(() => clickIn(".zuvo-chart-menu", item)));

  const sheet = await saved(
    fromMenu("Spreadsheet (CSV)"),
    "The chart spreadsheet is saved where you chose.",
  );
  const lines = sheet.bytes && csvLines(sheet.bytes);
  const readings = lines?.slice(8) ?? [];
  const times = readings.map((line) => Date.parse(line.split(",")[1]));
  check(
    "the chart's spreadsheet on disk: the mark, its header and the machine's readings in order",
    lines !== null &&
      lines[0] === "# Zuvo Vizedov Arozov - Machine speed history" &&
      lines[2] === `# Machine: ${MACHINE}` &&
      lines[7].startsWith("Machine,Timestamp (UTC),") &&
      readings.length >= 2 &&
      readings.every((line) => line.startsWith(`${MACHINE},`)) &&
      times.every((t, i) => Number.isFinite(t) && (i === 0 || t > times[i - 1])),
    head(sheet, 900),
  );

  const picture = await saved(
    fromMenu("Picture (PNG)"),
    "The chart picture is saved where you chose.",
  );
  const facts = picture.bytes && pngFacts(picture.bytes);
  check(
    "the chart's picture on disk: a whole PNG of 3200 × 1440 with a chart drawn in it",
    facts !== null && facts.width === 3200 && facts.height === 1440 && facts.whole && facts.varied,
    facts ? JSON.stringify(facts) : picture.detail || "not a PNG",
  );

  // The shell refuses a pick whose folder is gone; the app must say so, not fall back to a download.
  const folder = dirname(target);
  rmSync(folder, { recursive: true, force: true });
  const refused = await fromMenu("Spreadsheet (CSV)")();
  const dialog = () => textOf('.zuvo-dialog-backdrop [role="dialog"]');
  check(
    "a Save As into a folder that is gone ends in the failure dialog with the shell's sentence, and nothing is downloaded",
    refused &&
      (await until(async () => {
        const text = await dialog();
        return (
          text.includes("Could not save the chart") &&
          text.includes("The chosen folder could not be opened.")
        );
      }, 10000)) &&
      !(await toastShown("downloading")),
    JSON.stringify(await whatShows()),
  );
  check(
    "OK closes the failure dialog",
    (await until(() => clickIn(".zuvo-dialog-backdrop", "OK"))) &&
      (await until(async () => !(await session.present(".zuvo-dialog-backdrop")))),
    await dialog(),
  );
  // What is saved next starts from an empty folder again.
  mkdirSync(folder, { recursive: true });
}
