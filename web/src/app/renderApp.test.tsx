import { act } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FIRST_PAINT_MARK } from "./firstPaintMark";
import { renderApp } from "./renderApp";

// The app root's module pulls in the cloud SDK: the first frame must not wait for it.
const rootModule = vi.hoisted(() => ({ loaded: false }));
vi.mock("./AppRoot", () => {
  rootModule.loaded = true;
  return { AppRoot: () => <p>app root</p> };
});

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

describe("renderApp", () => {
  afterEach(() => document.body.replaceChildren());

  it("paints the sign-in check before the app root's code loads, then hands over to it", async () => {
    const root = document.createElement("div");
    root.id = "root";
    document.body.append(root);
    await act(async () => renderApp());
    expect(root.textContent).toContain("Checking your sign-in");
    expect(root.textContent).not.toContain("app root");
    expect(rootModule.loaded).toBe(false);
    expect(performance.getEntriesByName(FIRST_PAINT_MARK)).toHaveLength(0);

    await act(nextFrame);
    expect(performance.getEntriesByName(FIRST_PAINT_MARK)).toHaveLength(1);
    await vi.waitFor(() => expect(root.textContent).toContain("app root"));
    expect(rootModule.loaded).toBe(true);
    expect(root.textContent).not.toContain("Checking your sign-in");
  });
});
