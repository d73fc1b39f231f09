// The alert chime as a sound file: two sine tones, 880 Hz then 620 Hz 0.18 s later, each
// swelling to 0.22 within 0.02 s and fading to 0.0001 by 0.16 s, rendered as a 16-bit mono WAV.
// Self-contained so that the render script runs it in Node as it is.

export const CHIME_SAMPLE_RATE = 44_100;
export const CHIME_URL = "sounds/alert-chime.wav";

interface Tone {
  hz: number;
  startS: number;
}

const TONES: readonly Tone[] = [
  { hz: 880, startS: 0 },
  { hz: 620, startS: 0.18 },
];
const FLOOR_GAIN = 0.0001;
const PEAK_GAIN = 0.22;
const RISE_S = 0.02;
const FALL_S = 0.16;
const TONE_S = 0.18;

/** Web audio's exponential ramp from one value to another over a span. */
const ramp = (from: number, to: number, share: number) => from * (to / from) ** share;

function toneGain(t: number): number {
  if (t < RISE_S) return ramp(FLOOR_GAIN, PEAK_GAIN, t / RISE_S);
  if (t < FALL_S) return ramp(PEAK_GAIN, FLOOR_GAIN, (t - RISE_S) / (FALL_S - RISE_S));
  return FLOOR_GAIN;
}

export function renderChimeSamples(rate: number = CHIME_SAMPLE_RATE): Float32Array {
  const lengthS = Math.max(...TONES.map((tone) => tone.startS + TONE_S));
  const samples = new Float32Array(Math.round(lengthS * rate));
  for (const tone of TONES) {
    const first = Math.round(tone.startS * rate);
    const count = Math.round(TONE_S * rate);
    for (let index = 0; index < count && first + index < samples.length; index += 1) {
      const t = index / rate;
      samples[first + index] += toneGain(t) * Math.sin(2 * Math.PI * tone.hz * t);
    }
  }
  return samples;
}

export function encodeWav(samples: Float32Array, rate: number): Uint8Array {
  const dataBytes = samples.length * 2;
  const bytes = new Uint8Array(44 + dataBytes);
  const view = new DataView(bytes.buffer);
  const text = (offset: number, value: string) => {
    for (let index = 0; index < value.length; index += 1)
      bytes[offset + index] = value.charCodeAt(index);
  };
  text(0, "RIFF");
  view.setUint32(4, 36 + dataBytes, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, dataBytes, true);
  samples.forEach((sample, index) => {
    const clamped = Math.max(-1, Math.min(1, sample));
    view.setInt16(44 + index * 2, Math.round(clamped * 32_767), true);
  });
  return bytes;
}

export const renderChimeWav = (): Uint8Array =>
  encodeWav(renderChimeSamples(CHIME_SAMPLE_RATE), CHIME_SAMPLE_RATE);
