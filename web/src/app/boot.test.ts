import { afterEach, describe, expect, it, vi } from "vitest";
import {
  BOOT_FALLBACK_TEXT,
  bootProblemHost,
  prepareDocument,
  ROOT_MISSING_TEXT,
  runBootChain,
  showBootProblem,
  type DocumentPreparation,
} from "./boot";
import { renderApp } from "./renderApp";

function recordingPreparation(desktop: boolean, overrides: Partial<DocumentPreparation> = {}) {
  const calls: string[] = [];
  const root = document.createElement("html");
  const step = (name: string) => () => {
    calls.push(`${name}:${root.getAttribute("data-zuvo-runtime") ?? "unmarked"}`);
  };
  const prep: DocumentPreparation = {
    isDesktop: () => desktop,
    applyStoredScale: step("scale"),
    trackWindowGeometry: async () => step("geometry")(),
    applyMacGutter: step("gutter"),
    watchMacFullscreen: async () => step("fullscreen")(),
    applyStoredLook: step("look"),
    installInputGuards: step("guards"),
    ...overrides,
  };
  return { prep, calls, root };
}

describe("document preparation", () => {
  it.each([
    [
      true,
      "desktop",
      [
        "scale:desktop",
        "geometry:desktop",
        "gutter:desktop",
        "fullscreen:desktop",
        "look:desktop",
        "guards:desktop",
      ],
    ],
    [false, "browser", ["scale:browser", "look:browser"]],
  ])(
    "marks the runtime before anything else and runs only its own steps (desktop %s)",
    (desktop, runtime, expected) => {
      const { prep, calls, root } = recordingPreparation(desktop);
      expect(prepareDocument(prep, root)).toBe(runtime);
      expect(root.getAttribute("data-zuvo-runtime")).toBe(runtime);
      expect(calls).toEqual(expected);
    },
  );

  it("does not wait for the window queries, nor fail when they fail", async () => {
    const never = new Promise<never>(() => {});
    const { prep, calls, root } = recordingPreparation(true, {
      trackWindowGeometry: () => never,
      watchMacFullscreen: () => Promise.reject(new Error("no window")),
    });
    prepareDocument(prep, root);
    await Promise.resolve();
    expect(calls).toEqual(["scale:desktop", "gutter:desktop", "look:desktop", "guards:desktop"]);
  });
});

describe("boot chain", () => {
  it("runs each step after the previous one settled", async () => {
    const order: string[] = [];
    const slow = () => new Promise<void>((r) => setTimeout(() => (order.push("slow"), r()), 5));
    const problem = vi.fn();
    await runBootChain(
      [slow, () => void order.push("next"), async () => void order.push("last")],
      problem,
    );
    expect(order).toEqual(["slow", "next", "last"]);
    expect(problem).not.toHaveBeenCalled();
  });

  it.each([
    [
      new Error(
        "We could not open this sign-in link. Reopen it from the phone app, or sign in again.",
      ),
      "We could not open this sign-in link. Reopen it from the phone app, or sign in again.",
    ],
    ["a bare text", BOOT_FALLBACK_TEXT],
    [{ message: "not an error object" }, BOOT_FALLBACK_TEXT],
    [new Error(""), BOOT_FALLBACK_TEXT],
  ])("a failing step (%#) shows its sentence and stops the later steps", async (failure, shown) => {
    const later = vi.fn();
    const problem = vi.fn();
    await runBootChain([() => Promise.reject(failure), later], problem);
    expect(problem).toHaveBeenCalledWith(shown);
    expect(later).not.toHaveBeenCalled();
  });

  it("a page without #root fails the render step with its sentence, shown in the body", async () => {
    const doc = document.implementation.createHTMLDocument("no root");
    const problem = vi.fn();
    await runBootChain([() => renderApp(doc)], problem);
    expect(problem).toHaveBeenCalledWith(ROOT_MISSING_TEXT);
    expect(bootProblemHost(doc)).toBe(doc.body);
  });
});

describe("showBootProblem", () => {
  afterEach(() => document.body.replaceChildren());
  it("replaces the root's children with the message as text and a way back to sign-in", () => {
    const root = document.createElement("div");
    root.innerHTML = "<span>half-drawn</span>";
    document.body.append(root);
    showBootProblem(root, "Bad <img src=x onerror=alert(1)> link");
    const [problem, action] = Array.from(root.children) as HTMLElement[];
    expect(root.children).toHaveLength(2);
    expect(problem.tagName).toBe("P");
    expect(problem.className).toBe("zuvo-boot-problem");
    expect(problem.getAttribute("role")).toBe("alert");
    expect(problem.textContent).toBe("Bad <img src=x onerror=alert(1)> link");
    expect(root.querySelector("img")).toBeNull();
    expect(action.tagName).toBe("A");
    expect(action.getAttribute("href")).toBe("/login");
    expect(action.className).toBe("zuv-btn zuv-btn-m zuv-btn-secondary zuvo-boot-action");
    expect(action.textContent).toBe("Return to sign in");
  });
});
