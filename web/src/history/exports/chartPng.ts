// The speed chart as a picture: a fixed 1600 × 720 layout drawn at twice the resolution, always in
// the base dark palette so a saved picture looks the same whatever skin the app wore.
import { formatTime } from "../../runtime/format";
import { factoryTimeZone } from "../../runtime/time";
import { dateTimeText } from "./csv";

export interface ChartPicture {
  machineName: string;
  factoryName: string;
  shiftLabel: string;
  unit: string;
  points: readonly { ts: number; value: number }[];
  stops: readonly { startMs: number; endMs: number }[];
  rolls: readonly { ts: number; number: number }[];
  viewStartMs: number;
  viewEndMs: number;
  averageValue: number | null;
  summary: string;
  stampMs?: number;
}

export const PNG_WIDTH = 1600;
export const PNG_HEIGHT = 720;
export const PNG_SCALE = 2;

const PLOT = { left: 78, top: 108, width: PNG_WIDTH - 78 - 34, height: PNG_HEIGHT - 108 - 84 };
const RIGHT = 1566;

const INK = {
  bg: "#191d22",
  c1: "#1f252c",
  ink: "#eaeff5",
  ink2: "#9aa5b2",
  ink3: "#69747f",
  cy: "#00d4ff",
  ind: "#818cf8",
  run: "#10b981",
  stop: "#f59e0b",
} as const;

const UI_FONT = "system-ui, -apple-system, Segoe UI, sans-serif";
const FIGURE_FONT = "'JetBrains Mono', ui-monospace, SFMono-Regular, Menlo, monospace";
const ui = (weight: number, size: number) => `${weight} ${size}px ${UI_FONT}`;
const figure = (weight: number, size: number) => `${weight} ${size}px ${FIGURE_FONT}`;

const NICE_TOPS = [1, 2, 5, 10, 15, 20, 25, 30, 40, 50, 60, 80, 100, 150, 200, 300, 500];

/** The value axis's top: a round number with some room above the largest value. */
export function pngValueTop(largest: number): number {
  const wanted = 1.12 * Math.max(largest, 1);
  if (!Number.isFinite(wanted) || wanted <= 0) return 10;
  return NICE_TOPS.find((top) => top >= wanted) ?? Math.ceil(wanted / 100) * 100;
}

/** The five axis labels from 0 to the top. */
export function pngAxisLabels(top: number): string[] {
  return [0, 1, 2, 3, 4].map((step) => {
    const value = (top * step) / 4;
    return top >= 20 ? String(Math.round(value)) : value.toFixed(1);
  });
}

function xOf(ms: number, picture: ChartPicture): number {
  const span = picture.viewEndMs - picture.viewStartMs;
  const share = span > 0 ? (ms - picture.viewStartMs) / span : 0;
  return PLOT.left + share * PLOT.width;
}

const yOf = (value: number, top: number) => PLOT.top + PLOT.height - (value / top) * PLOT.height;

function drawHeader(ctx: CanvasRenderingContext2D, picture: ChartPicture): void {
  ctx.textAlign = "left";
  ctx.fillStyle = INK.ink;
  ctx.font = ui(700, 30);
  ctx.fillText(picture.machineName, 78, 48);
  ctx.fillStyle = INK.ink2;
  ctx.font = ui(600, 17);
  ctx.fillText([picture.factoryName, picture.shiftLabel].filter(Boolean).join(" · "), 78, 74);
  ctx.fillStyle = INK.ink3;
  ctx.font = figure(600, 15);
  ctx.fillText(picture.summary, 78, 96);
  ctx.textAlign = "right";
  ctx.font = ui(600, 14);
  ctx.fillText("Zuvo Vizedov Arozov", RIGHT, 48);
  ctx.fillText(dateTimeText(picture.stampMs ?? Date.now()), RIGHT, 70);
}

function drawStops(ctx: CanvasRenderingContext2D, picture: ChartPicture): void {
  ctx.fillStyle = "rgba(245,158,11,0.16)";
  const plotEnd = PLOT.left + PLOT.width;
  for (const stop of picture.stops) {
    const from = Math.max(PLOT.left, xOf(stop.startMs, picture));
    const to = Math.min(plotEnd, xOf(stop.endMs, picture));
    if (to > from) ctx.fillRect(from, PLOT.top, to - from, PLOT.height);
  }
}

function drawAxis(ctx: CanvasRenderingContext2D, top: number): void {
  ctx.strokeStyle = "rgba(255,255,255,0.07)";
  ctx.lineWidth = 1;
  ctx.fillStyle = INK.ink3;
  ctx.font = figure(600, 13);
  ctx.textAlign = "right";
  pngAxisLabels(top).forEach((label, step) => {
    const y = Math.round(yOf((top * step) / 4, top)) + 0.5;
    ctx.beginPath();
    ctx.moveTo(PLOT.left, y);
    ctx.lineTo(PLOT.left + PLOT.width, y);
    ctx.stroke();
    ctx.fillText(label, 66, y + 4);
  });
}

function drawTrace(ctx: CanvasRenderingContext2D, picture: ChartPicture, top: number): void {
  const points = [...picture.points].sort((a, b) => a.ts - b.ts);
  if (points.length < 2) return;
  const bottom = PLOT.top + PLOT.height;
  const trace = () => {
    ctx.beginPath();
    points.forEach((point, index) => {
      const x = xOf(point.ts, picture);
      const y = yOf(point.value, top);
      if (index === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    });
  };
  ctx.save();
  ctx.beginPath();
  ctx.rect(PLOT.left, PLOT.top, PLOT.width, PLOT.height);
  ctx.clip();
  const fill = ctx.createLinearGradient(0, PLOT.top, 0, bottom);
  fill.addColorStop(0, "rgba(0,212,255,0.30)");
  fill.addColorStop(1, "rgba(0,212,255,0)");
  trace();
  ctx.lineTo(xOf(points[points.length - 1].ts, picture), bottom);
  ctx.lineTo(xOf(points[0].ts, picture), bottom);
  ctx.closePath();
  ctx.fillStyle = fill;
  ctx.fill();
  trace();
  ctx.strokeStyle = INK.cy;
  ctx.lineWidth = 2.2;
  ctx.lineJoin = "round";
  ctx.lineCap = "round";
  ctx.stroke();
  ctx.restore();
}

function drawAverage(ctx: CanvasRenderingContext2D, picture: ChartPicture, top: number): void {
  const average = picture.averageValue;
  if (average === null || !(average > 0)) return;
  const y = yOf(average, top);
  const right = PLOT.left + PLOT.width;
  ctx.save();
  ctx.setLineDash([7, 6]);
  ctx.strokeStyle = INK.ind;
  ctx.lineWidth = 1.6;
  ctx.beginPath();
  ctx.moveTo(PLOT.left, y);
  ctx.lineTo(right, y);
  ctx.stroke();
  ctx.restore();
  ctx.fillStyle = INK.ind;
  ctx.font = figure(700, 13);
  ctx.textAlign = "right";
  ctx.fillText(`avg ${average.toFixed(1)} ${picture.unit}`, right - 8, y - 8);
}

function drawRolls(ctx: CanvasRenderingContext2D, picture: ChartPicture): void {
  ctx.font = figure(700, 12);
  ctx.textAlign = "center";
  for (const roll of picture.rolls) {
    const x = xOf(roll.ts, picture);
    if (x < PLOT.left || x > PLOT.left + PLOT.width) continue;
    ctx.strokeStyle = "rgba(16,185,129,0.45)";
    ctx.lineWidth = 1.4;
    ctx.beginPath();
    ctx.moveTo(x, PLOT.top);
    ctx.lineTo(x, PLOT.top + 26);
    ctx.stroke();
    ctx.fillStyle = INK.run;
    ctx.beginPath();
    ctx.arc(x, PLOT.top + 12, 9, 0, Math.PI * 2);
    ctx.fill();
    ctx.fillStyle = INK.bg;
    ctx.fillText(String(roll.number), x, PLOT.top + 16);
  }
}

function drawTimeAxis(ctx: CanvasRenderingContext2D, picture: ChartPicture): void {
  ctx.font = figure(600, 13);
  ctx.fillStyle = INK.ink3;
  const span = picture.viewEndMs - picture.viewStartMs;
  for (let step = 0; step <= 5; step += 1) {
    ctx.textAlign = step === 0 ? "left" : step === 5 ? "right" : "center";
    ctx.fillText(
      formatTime(picture.viewStartMs + (span * step) / 5),
      PLOT.left + (PLOT.width * step) / 5,
      PLOT.top + PLOT.height + 26,
    );
  }
}

function drawLegend(ctx: CanvasRenderingContext2D, picture: ChartPicture): void {
  ctx.font = ui(600, 13);
  ctx.textAlign = "left";
  let x = PLOT.left;
  const items: [string, string][] = [
    [picture.unit, INK.cy],
    ["stopped", "rgba(245,158,11,0.55)"],
    ["roll ended", INK.run],
  ];
  for (const [text, colour] of items) {
    ctx.fillStyle = colour;
    ctx.fillRect(x, 680, 12, 12);
    ctx.fillStyle = INK.ink2;
    ctx.fillText(text, x + 19, 690);
    x += 34 + ctx.measureText(text).width;
  }
  ctx.fillStyle = INK.ink3;
  ctx.textAlign = "right";
  ctx.fillText(`Times shown in factory time (${factoryTimeZone()})`, RIGHT, 690);
}

/** Draws the picture on a context already scaled to logical pixels. */
export function drawChartPicture(ctx: CanvasRenderingContext2D, picture: ChartPicture): void {
  const largest = picture.points.reduce((most, point) => Math.max(most, point.value), 0);
  const top = pngValueTop(largest);
  ctx.fillStyle = INK.bg;
  ctx.fillRect(0, 0, PNG_WIDTH, PNG_HEIGHT);
  ctx.fillStyle = INK.c1;
  ctx.fillRect(PLOT.left, PLOT.top, PLOT.width, PLOT.height);
  drawHeader(ctx, picture);
  drawStops(ctx, picture);
  drawAxis(ctx, top);
  drawTrace(ctx, picture, top);
  drawAverage(ctx, picture, top);
  drawRolls(ctx, picture);
  drawTimeAxis(ctx, picture);
  drawLegend(ctx, picture);
}

async function loadFigureFont(): Promise<void> {
  try {
    await document.fonts?.load(figure(600, 13));
  } catch {
    // The platform's monospace stands in.
  }
}

/** The picture as a PNG, or null when this computer gives no drawing surface. */
export async function renderChartPng(picture: ChartPicture): Promise<Blob | null> {
  await loadFigureFont();
  const canvas = document.createElement("canvas");
  canvas.width = PNG_WIDTH * PNG_SCALE;
  canvas.height = PNG_HEIGHT * PNG_SCALE;
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = canvas.getContext("2d");
  } catch {
    ctx = null;
  }
  if (!ctx) return null;
  ctx.scale(PNG_SCALE, PNG_SCALE);
  drawChartPicture(ctx, picture);
  return new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
}
