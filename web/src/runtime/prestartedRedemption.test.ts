import { describe, expect, it } from "vitest";
import { fragmentParameter, takePrestartedRedemption } from "./prestartedRedemption";

const NAME = "__zuvoHandoffRedeem";

describe("takePrestartedRedemption", () => {
  const sent = Promise.resolve(new Response("{}"));
  it.each([
    ["the same id", { id: "h1", sent }, true],
    ["another id", { id: "h2", sent }, false],
    ["a response that is no promise", { id: "h1", sent: new Response("{}") }, false],
    ["no value", null, false],
  ])("with %s answers the promise: %s, and is gone after", (_name, value, taken) => {
    const host: Record<string, unknown> = { [NAME]: value };
    expect(takePrestartedRedemption(NAME, "h1", host) === sent).toBe(taken);
    expect(NAME in host).toBe(false);
  });

  it("answers nothing without the property", () => {
    expect(takePrestartedRedemption(NAME, "h1", {})).toBeNull();
  });
});

describe("fragmentParameter", () => {
  it.each([
    ["#zuvo_handoff=abc", "abc"],
    ["#page=live&zuvo_handoff=a%2Bb", "a+b"],
    ["#zuvo_handoff=", ""],
    ["#live", ""],
    ["", ""],
  ])("%s → %s", (hash, id) => expect(fragmentParameter("zuvo_handoff", hash)).toBe(id));
});
