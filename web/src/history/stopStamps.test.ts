// @vitest-environment node
import { describe, expect, it } from "vitest";
import { stopFiguresUnavailableText } from "./stopBreakdown";
import { answerMatchesRequest, EMPTY_STAMP, latchDecision } from "./stopEvidence";

describe("full stopped time", () => {
  it.each([
    [{ quality: "exact", total_ms: 5 }, null],
    [
      { quality: "unavailable", reason_codes: ["recorder_pending", "contradicted"] },
      "The machine's records and minute readings disagree for this period. Full stopped time is unavailable; other figures remain available.",
    ],
    [
      { quality: "exact", reason_codes: ["recorder_query_incomplete"] },
      "Some machine records could not be checked for this period. Available stops are shown; full stopped time is unknown.",
    ],
    [
      { quality: "unavailable", reason_codes: ["recorder_pending"] },
      "Some machine records are still arriving. Available stops are shown; full stopped time is not ready yet.",
    ],
    [
      { quality: "unavailable", reason_codes: ["odd"] },
      "Full stopped time is unavailable for this period. Available stop records are shown where possible.",
    ],
  ])("%j", (figure, sentence) =>
    expect(stopFiguresUnavailableText({ evidence: { stop_ms: figure } })).toBe(sentence),
  );
});

describe("calculation stamps", () => {
  const v2 = { calculationVersion: "calc-2", evidenceSchema: 2 };
  const v3 = { calculationVersion: "calc-3", evidenceSchema: 3 };
  it.each([
    [{ requestToken: 1, latchToken: 5, response: EMPTY_STAMP, active: v2 }, "keep"],
    [{ requestToken: 1, latchToken: 5, response: v2, active: v2 }, "keep"],
    [{ requestToken: 1, latchToken: 5, response: v3, active: v2 }, "reject"],
    [{ requestToken: 5, latchToken: 5, response: v3, active: v2 }, "adopt"],
  ] as const)("%j → %s", (input, decision) => expect(latchDecision(input)).toBe(decision));

  it("an answer for another window does not match", () => {
    const asked = { requestedStartMs: 1000.4, requestedEndMs: 2000 };
    expect(
      answerMatchesRequest({ ...asked, answerRequestedStartMs: 1000, answerRequestedEndMs: null }),
    ).toBe(true);
    expect(
      answerMatchesRequest({ ...asked, answerRequestedStartMs: 1000, answerRequestedEndMs: 2001 }),
    ).toBe(false);
  });
});
