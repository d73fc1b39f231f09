// Writes public/sounds/alert-chime.wav from the chime's tones: node scripts/render-chime.ts
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { renderChimeWav } from "../src/floorWatch/chimeSound.ts";

const target = join(
  dirname(fileURLToPath(import.meta.url)),
  "..",
  "public",
  "sounds",
  "alert-chime.wav",
);
mkdirSync(dirname(target), { recursive: true });
writeFileSync(target, renderChimeWav());
console.log(`wrote ${target}`);
