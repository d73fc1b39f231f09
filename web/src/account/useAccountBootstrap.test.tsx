import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";

const fake = vi.hoisted(() => {
  const listeners = new Set<(u: unknown) => void>();
  return {
    listeners,
    auth: {
      currentUser: null,
      onAuthStateChanged(listener: (u: unknown) => void) {
        listeners.add(listener);
        listener(null);
        return () => listeners.delete(listener);
      },
      signOut: async () => {},
    },
  };
});
vi.mock("../runtime/cloud", () => ({ cloudHandles: { auth: fake.auth, db: {} } }));

import { useAccountBootstrap } from "./useAccountBootstrap";

function Probe() {
  const state = useAccountBootstrap();
  return <p>{`${state.phase}:${state.loading}:${state.user ? "user" : "nobody"}`}</p>;
}

afterEach(cleanup);

describe("useAccountBootstrap", () => {
  it("follows the sign-in changes while mounted and stops listening after", () => {
    const { unmount } = render(<Probe />);
    expect(screen.getByText("ready:false:nobody")).toBeTruthy();
    expect(fake.listeners.size).toBe(1);
    act(() => fake.listeners.forEach((l) => l(null)));
    unmount();
    expect(fake.listeners.size).toBe(0);
  });
});
