// Where the chime sounds: the page's web audio output, or an audio element where web audio is
// missing. Every failure is swallowed: a chime that cannot play simply does not.
import { CHIME_URL } from "./chimeSound";

export interface ChimeOutput {
  play: () => Promise<void>;
  close: () => void;
}

type AudioContextClass = new () => AudioContext;

const chimeAddress = () => `${import.meta.env.BASE_URL ?? "/"}${CHIME_URL}`;

function audioContextClass(): AudioContextClass | undefined {
  const scope = globalThis as typeof globalThis & { webkitAudioContext?: AudioContextClass };
  return scope.AudioContext ?? scope.webkitAudioContext;
}

function elementOutput(): ChimeOutput | null {
  if (typeof Audio === "undefined") return null;
  const audio = new Audio(chimeAddress());
  return {
    play: async () => {
      audio.currentTime = 0;
      await audio.play();
    },
    close: () => audio.pause(),
  };
}

export function createChimeOutput(): ChimeOutput | null {
  const Context = audioContextClass();
  if (!Context) return elementOutput();
  let context: AudioContext;
  try {
    context = new Context();
  } catch {
    return null;
  }
  let decoded: Promise<AudioBuffer> | null = null;
  const load = () =>
    fetch(chimeAddress())
      .then((response) => response.arrayBuffer())
      .then((bytes) => context.decodeAudioData(bytes));
  return {
    play: async () => {
      await context.resume();
      decoded ??= load();
      let buffer: AudioBuffer;
      try {
        buffer = await decoded;
      } catch (error) {
        decoded = null;
        throw error;
      }
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.connect(context.destination);
      source.start();
    },
    close: () => {
      void context.close().catch(() => {});
    },
  };
}

const ONCE_OUTPUT_MS = 1_000;

/** The chime on an output of its own, closed a second later (the settings page's sample). */
export function playChimeOnce(make: () => ChimeOutput | null = createChimeOutput): void {
  const output = make();
  if (!output) return;
  output.play().catch(() => {});
  setTimeout(() => output.close(), ONCE_OUTPUT_MS);
}
