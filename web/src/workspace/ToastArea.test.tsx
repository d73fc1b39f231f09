import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ToastArea } from "./ToastArea";
import { toastView } from "./toasts";
import { BrandLogo } from "../theme/Brand";

afterEach(cleanup);

describe("toast area", () => {
  it.each(["Enter", " "])("dismisses a toast from its close button with %j", (key) => {
    const dismiss = vi.fn();
    render(
      <ToastArea
        toasts={[
          toastView({ id: "t1", kind: "error", title: "Save failed", body: "Disk full." }, dismiss),
        ]}
      />,
    );
    expect(screen.getByText("Save failed")).toBeTruthy();
    const close = screen.getByRole("button", { name: "Dismiss" });
    expect(close.tabIndex).toBe(0);
    fireEvent.keyDown(close, { key });
    expect(dismiss).toHaveBeenCalledWith("t1");
  });
});

describe("brand logo", () => {
  it("keeps the wordmark's aspect and names it", () => {
    render(<BrandLogo width={344} />);
    const logo = screen.getByRole("img", { name: "Zuvo — improves performance" });
    expect(logo.style.width).toBe("344px");
    expect(logo.style.height).toBe("103px");
  });
});
