// The shell's injected script, run against a stand-in message handler: a report's bytes cross
// as one Base64 text beside the JSON arguments, never as a JSON list of numbers.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { invoke } from "./shell";

interface Posted {
  command: string;
  args: string;
  bytes?: string;
}

const posted: Posted[] = [];

beforeAll(() => {
  const script = readFileSync(join(import.meta.dirname, "../../../src/webshell/bridge.js"), "utf8");
  Object.assign(window, {
    webkit: {
      messageHandlers: {
        zuvo: {
          postMessage: async (message: Posted) => {
            posted.push(message);
            return JSON.stringify({ ok: true, value: null });
          },
        },
      },
    },
  });
  new Function(script)();
});

const decode = (text: string) => new Uint8Array(Buffer.from(text, "base64"));

describe("the shell's bridge script", () => {
  it("sends a report of many slices as Base64 beside its other arguments", async () => {
    // Larger than the script's 32 KiB slices, with a short last one.
    const bytes = new Uint8Array(200_001);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31) & 0xff;
    await invoke("plugin:report-files|save_report", {
      session: "s1",
      format: "pdf",
      suggestedName: "Shift A.pdf",
      bytes,
    });
    const message = posted.at(-1);
    expect(JSON.parse(message?.args ?? "")).toEqual({
      session: "s1",
      format: "pdf",
      suggestedName: "Shift A.pdf",
    });
    expect(message?.args.length).toBeLessThan(100);
    expect(decode(message?.bytes ?? "")).toEqual(bytes);
  });

  it("keeps a plain list of numbers in the JSON arguments, as the commands also accept", async () => {
    await invoke("plugin:report-print|show_dialog", { session: "s1", bytes: [37, 80], title: "t" });
    const message = posted.at(-1);
    expect(message?.bytes).toBeUndefined();
    expect(JSON.parse(message?.args ?? "")).toEqual({ session: "s1", bytes: [37, 80], title: "t" });
  });
});
