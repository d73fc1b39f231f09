import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { CHIME_SAMPLE_RATE, renderChimeSamples, renderChimeWav } from "./chimeSound";

const RATE = CHIME_SAMPLE_RATE;
const at = (seconds: number) => Math.round(seconds * RATE);

function crossings(samples: Float32Array, from: number, to: number): number {
  let count = 0;
  for (let index = from + 1; index < to; index += 1)
    if (samples[index - 1] < 0 !== samples[index] < 0) count += 1;
  return count;
}

describe("the chime sound", () => {
  it("is the committed file, rendered again", () => {
    const committed = readFileSync(join(__dirname, "../../public/sounds/alert-chime.wav"));
    expect(Buffer.from(renderChimeWav()).equals(committed)).toBe(true);
  });

  it("is a 16-bit mono WAV at 44.1 kHz", () => {
    const view = new DataView(renderChimeWav().buffer);
    expect([view.getUint16(22, true), view.getUint32(24, true), view.getUint16(34, true)]).toEqual([
      1,
      RATE,
      16,
    ]);
    expect(view.getUint32(40, true)).toBe(at(0.36) * 2);
  });

  it("plays 880 Hz, then 620 Hz from 0.18 s, each peaking at 0.22 after 20 ms", () => {
    const samples = renderChimeSamples();
    // Two crossings per cycle.
    expect(crossings(samples, 0, at(0.16)) / 0.16 / 2).toBeCloseTo(880, -1);
    expect(crossings(samples, at(0.18), at(0.34)) / 0.16 / 2).toBeCloseTo(620, -1);
    const peak = (from: number, to: number) =>
      Math.max(...Array.from(samples.subarray(at(from), at(to)), Math.abs));
    // The swell peaks at 0.22 and falls fast after it, so the sampled top is just below.
    for (const top of [peak(0.015, 0.025), peak(0.195, 0.205)]) {
      expect(top).toBeGreaterThan(0.2);
      expect(top).toBeLessThanOrEqual(0.22);
    }
    expect(peak(0, 0.001)).toBeLessThan(0.001);
    expect(peak(0.16, 0.18)).toBeLessThan(0.0002);
  });
});
