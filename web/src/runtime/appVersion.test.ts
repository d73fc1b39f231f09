import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { APP_VERSION } from "./appVersion";

describe("APP_VERSION", () => {
  it("is the version the shell is stamped with", () => {
    const config = JSON.parse(readFileSync("../config/app.json", "utf8")) as {
      version: string;
    };
    expect(APP_VERSION).toBe(process.env.ZUVO_APP_VERSION || config.version);
  });
});
