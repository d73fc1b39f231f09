import { describe, expect, it } from "vitest";
import { DEFAULT_PRODUCT } from "./useAppUpdater";
import {
  downloadErrorText,
  downloadTimeText,
  factsText,
  firstSentence,
  remainingText,
  sizeText,
} from "./updateTexts";

const MB = 1_048_576;

describe("update texts", () => {
  it.each([
    [null, null],
    [0, null],
    [-5, null],
    [100, "1 KB"],
    [1536, "2 KB"],
    [MB - 1, "1024 KB"],
    [MB, "1 MB"],
    [61.44 * MB, "61.4 MB"],
    [999.9 * MB, "999.9 MB"],
    [1000 * MB, "1 GB"],
    [1536 * MB, "1.5 GB"],
  ])("sizes %s bytes as %s", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it.each([
    [null, 1000, "about a minute"],
    [1000, null, "about a minute"],
    [1000, 0, "about a minute"],
    [7_000, 1000, "a few seconds"],
    [8_000, 1000, "about 10 seconds"],
    [22_000, 1000, "about 20 seconds"],
    [59_000, 1000, "about 60 seconds"],
    [89_000, 1000, "about a minute"],
    [90_000, 1000, "about 2 minutes"],
    [600_000, 1000, "about 10 minutes"],
  ])("times %s bytes at %s B/s as %s", (bytes, rate, text) => {
    expect(downloadTimeText(bytes, rate)).toBe(text);
  });

  it("joins the facts, naming an unknown size", () => {
    expect(factsText(null)).toBe("Download size unknown · about a minute");
    expect(factsText(2 * MB, MB)).toBe("2 MB · a few seconds");
  });

  it.each([
    [null, "Working out how long this will take"],
    [9.9, "Almost done"],
    [12, "About 10 seconds left"],
    [58, "About 60 seconds left"],
    [60, "About a minute left"],
    [150, "About 3 minutes left"],
  ])("words %s seconds left as %s", (seconds, text) => {
    expect(remainingText(seconds)).toBe(text);
  });

  it.each([
    ["", "No notes were published for this version."],
    ["  Faster charts. Fewer clicks.", "Faster charts."],
    ["Version 1.0.7 is here! More", "Version 1.0.7 is here!"],
    ["No end mark", "No end mark"],
    ["Ends here?", "Ends here?"],
  ])("takes the first sentence of %j", (notes, text) => {
    expect(firstSentence(notes)).toBe(text);
  });

  it.each([
    [
      "signature",
      5 * MB,
      `The download did not arrive intact, so nothing was installed. ${DEFAULT_PRODUCT.retry}`,
    ],
    ["offline", null, "The download stopped because the internet connection dropped."],
    ["space", 5 * MB, "There is not enough room on this computer — the update needs 5 MB."],
    ["space", null, "There is not enough room on this computer to download the update."],
    ["error", null, "The update could not be downloaded."],
  ] as const)("words a %s download failure", (status, total, text) => {
    expect(downloadErrorText(status, undefined, total, DEFAULT_PRODUCT)).toBe(text);
  });
});
