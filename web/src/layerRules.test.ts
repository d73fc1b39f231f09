// @vitest-environment node
import { ESLint } from "eslint";
import { beforeAll, describe, expect, it } from "vitest";

const eslint = new ESLint({ cwd: `${import.meta.dirname}/..`, ignore: false });

// Loading the plugins and parsing the modules the probes import takes seconds on a busy machine.
beforeAll(
  () => eslint.lintText('import "../fleet/status";\n', { filePath: "src/workspace/warmUp.ts" }),
  60_000,
);

async function ruleIds(filePath: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath });
  return result.messages.map((message) => message.ruleId ?? message.message);
}

describe("the layer order", () => {
  it.each([
    ["runtime reaching up to fleet", "src/runtime/probe.ts", "../fleet/status", "machineStatus"],
    ["theme reaching up to account", "src/theme/probe.ts", "../account/signOut", "signOutOfApp"],
    [
      "fleet reaching up to production",
      "src/fleet/probe.ts",
      "../production/runClock",
      "emptyRunClock",
    ],
    [
      "production reaching up to history",
      "src/production/probe.ts",
      "../history/stopBreakdown",
      "parseStopBreakdown",
    ],
    ["history reaching up to workspace", "src/history/probe.ts", "../workspace/toasts", "TOAST_MS"],
    [
      "history reaching up to reports",
      "src/history/probe.ts",
      "../reports/reportClient",
      "generateReport",
    ],
    ["reports reaching up to workspace", "src/reports/probe.ts", "../workspace/toasts", "TOAST_MS"],
    [
      "workspace reaching up to a screen",
      "src/workspace/probe.ts",
      "../screens/floor/floorOrder",
      "moveInOrder",
    ],
    [
      "worker sign-ins reaching up to the floor watch",
      "src/workers/probe.ts",
      "../floorWatch/alertStore",
      "ALERT_TICK_MS",
    ],
    ["floor reaching up to app", "src/screens/floor/probe.ts", "../../app/boot", "bootProblemText"],
    [
      "a later screen reaching up to app",
      "src/screens/workers/probe.ts",
      "../../app/boot",
      "bootProblemText",
    ],
    [
      "one screen reaching into another",
      "src/screens/workers/probe.ts",
      "../floor/floorOrder",
      "moveInOrder",
    ],
    [
      "a screen's test reaching into another screen",
      "src/screens/floor/probe.test.ts",
      "../alerts/alertsRegion",
      "alertsPage",
    ],
    [
      "shipped code using a test helper",
      "src/fleet/probe.ts",
      "../testing/fakeMedia",
      "installFakeMedia",
    ],
  ])("refuses %s", async (_case, file, from, name) => {
    const ids = await ruleIds(
      file,
      `import { ${name} } from "${from}";\nexport const probe = ${name};\n`,
    );
    expect(ids).toContain("import-x/no-restricted-paths");
  });

  it.each([
    [
      "floor using workspace, fleet and runtime",
      "src/screens/floor/probe.ts",
      ["../../workspace/toasts", "../../fleet/status", "../../runtime/format"],
    ],
    [
      "history using production and fleet",
      "src/history/probe.ts",
      ["../production/runClock", "../fleet/status"],
    ],
    [
      "app using every layer",
      "src/app/probe.ts",
      ["../screens/floor/floorOrder", "../workspace/toasts", "../account/signOut"],
    ],
    [
      "workspace using reports and reports using production",
      "src/workspace/probe.ts",
      ["../reports/reportClient", "../production/shiftCalendar"],
    ],
    ["a test using a test helper", "src/fleet/probe.test.ts", ["../testing/fakeMedia"]],
  ])("allows %s", async (_case, file, sources) => {
    const code = sources.map((from) => `import "${from}";`).join("\n") + "\n";
    expect(await ruleIds(file, code)).toEqual([]);
  });
});

describe("import cycles", () => {
  it("finds a cycle closed only through type imports", async () => {
    const [result] = await eslint.lintFiles(["src/testing/lintFixtures/cycleFirst.ts"]);
    expect(result.messages.map((message) => message.ruleId)).toContain("import-x/no-cycle");
  });
});

describe("the hooks rules", () => {
  it("refuses a hook called behind a condition", async () => {
    const code = [
      'import { useState } from "react";',
      "export function useProbe(on: boolean) {",
      "  if (on) useState(0);",
      "}",
      "",
    ].join("\n");
    expect(await ruleIds("src/workspace/useProbe.ts", code)).toContain(
      "react-hooks/rules-of-hooks",
    );
  });

  it("refuses an effect that leaves out what it reads", async () => {
    const code = [
      'import { useEffect } from "react";',
      "export function useProbe(value: number, report: (v: number) => void) {",
      "  useEffect(() => report(value), [report]);",
      "}",
      "",
    ].join("\n");
    expect(await ruleIds("src/workspace/useProbe.ts", code)).toContain(
      "react-hooks/exhaustive-deps",
    );
  });
});
