import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { DialogHost } from "./DialogHost";
import { FALLBACK_FAILURE, type DialogToast, type PromptRequest } from "./promptRequest";
import { installFakeMedia, type FakeMedia } from "../../testing/fakeMedia";

let media: FakeMedia;
let toasts: DialogToast[];
let open: (r: PromptRequest | null) => void;

// Stands in for the workspace shell: it holds the one request and clears it on close.
function Shell({ first }: { first: PromptRequest | null }) {
  const [request, setRequest] = useState<PromptRequest | null>(first);
  open = setRequest;
  return (
    <>
      <button onClick={() => setRequest(first)}>Opener</button>
      <DialogHost
        request={request}
        onClose={() => setRequest(null)}
        onToast={(t) => toasts.push(t)}
        todayIso="2026-12-15"
      />
    </>
  );
}

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

const main = (label: string) => screen.getByRole("button", { name: label });
const dialog = () => screen.queryByRole("dialog");
const flush = () => act(async () => {});

beforeEach(() => {
  toasts = [];
  media = installFakeMedia({ "(prefers-reduced-motion: reduce)": true });
});
afterEach(() => {
  cleanup();
  media.restore();
});

describe("answers", () => {
  it("passes an empty answer only when the prompt allows it", async () => {
    const onConfirm = vi.fn();
    render(
      <Shell
        first={{
          kind: "prompt",
          title: "Desired RPM",
          label: "RPM",
          allowEmpty: true,
          confirmLabel: "Save",
          onConfirm,
        }}
      />,
    );
    expect(main("Save")).toHaveProperty("disabled", false);
    fireEvent.click(main("Save"));
    await flush();
    expect(onConfirm).toHaveBeenCalledWith("");
    expect(dialog()).toBeNull();
  });

  it("keeps the main button off until something is typed, and sends the trimmed text on Enter", async () => {
    const onConfirm = vi.fn();
    render(
      <Shell
        first={{
          kind: "prompt",
          title: "Rename",
          label: "Name",
          confirmLabel: "Rename",
          onConfirm,
        }}
      />,
    );
    expect(main("Rename")).toHaveProperty("disabled", true);
    const field = screen.getByRole("textbox");
    fireEvent.change(field, { target: { value: "   " } });
    expect(main("Rename")).toHaveProperty("disabled", true);
    fireEvent.change(field, { target: { value: "  Line 4 " } });
    fireEvent.keyDown(field, { key: "Enter" });
    await flush();
    expect(onConfirm).toHaveBeenCalledWith("Line 4");
  });

  it("shows the empty text of a choice with no options and cannot be confirmed", () => {
    render(<Shell first={{ kind: "choose", title: "Pick", options: [], confirmLabel: "Use" }} />);
    expect(screen.getByText("There is nothing to choose from yet.")).toBeTruthy();
    expect(main("Use")).toHaveProperty("disabled", true);
  });

  it("answers the chosen ids and hands the success toast on", async () => {
    const onConfirm = vi.fn();
    render(
      <Shell
        first={{
          kind: "choose",
          title: "Machines",
          multi: true,
          options: [
            { id: "a", label: "Line 1" },
            { id: "b", label: "Line 2" },
          ],
          selected: ["a"],
          confirmLabel: "Use",
          successToast: (ids) => ({
            title: "Chosen",
            body: `${(ids as string[]).length} machines`,
          }),
          onConfirm,
        }}
      />,
    );
    fireEvent.click(screen.getByRole("checkbox", { name: "Line 2" }));
    fireEvent.click(main("Use"));
    await flush();
    expect(onConfirm).toHaveBeenCalledWith(["a", "b"]);
    expect(toasts).toEqual([{ title: "Chosen", body: "2 machines" }]);
  });

  it("commits a date by pressing the chosen day again", async () => {
    const onConfirm = vi.fn();
    render(
      <Shell
        first={{ kind: "date", title: "Day", value: "2026-12-10", confirmLabel: "Open", onConfirm }}
      />,
    );
    fireEvent.click(screen.getByRole("gridcell", { name: "Friday, 11 December 2026" }));
    fireEvent.click(screen.getByRole("gridcell", { name: "Friday, 11 December 2026" }));
    await flush();
    expect(onConfirm).toHaveBeenCalledWith("2026-12-11");
  });
});

describe("busy and failures", () => {
  it("blocks Escape, the close button, Cancel and the backdrop while the action runs", async () => {
    const work = deferred();
    render(
      <Shell
        first={{
          kind: "confirm",
          title: "Delete",
          confirmLabel: "Delete",
          busyLabel: "Deleting…",
          onConfirm: () => work.promise,
        }}
      />,
    );
    fireEvent.click(main("Delete"));
    expect(main("Deleting…")).toHaveProperty("disabled", true);
    expect(main("Close dialog")).toHaveProperty("disabled", true);
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(document.querySelector(".zuvo-dialog-backdrop")!);
    fireEvent.click(main("Cancel"));
    expect(dialog()).not.toBeNull();
    await act(async () => work.resolve());
    expect(dialog()).toBeNull();
  });

  it.each([
    [new Error("The gateway is offline."), "The gateway is offline."],
    [new Error(""), FALLBACK_FAILURE],
    [{ code: 500 }, FALLBACK_FAILURE],
  ])("a failure %j shows %j and lets the user retry", async (failure, line) => {
    const onConfirm = vi.fn().mockRejectedValueOnce(failure).mockResolvedValueOnce(undefined);
    render(<Shell first={{ kind: "confirm", title: "Claim", confirmLabel: "Claim", onConfirm }} />);
    fireEvent.click(main("Claim"));
    await flush();
    expect(screen.getByRole("alert").textContent).toContain(line);
    expect(main("Claim")).toHaveProperty("disabled", false);
    fireEvent.click(main("Claim"));
    await flush();
    expect(dialog()).toBeNull();
  });

  it.each([
    ["fails", (work: ReturnType<typeof deferred>) => work.reject(new Error("late failure"))],
    ["succeeds", (work: ReturnType<typeof deferred>) => work.resolve()],
  ])("leaves a newer request alone when the first one's action %s late", async (_, end) => {
    const work = deferred();
    render(
      <Shell
        first={{
          kind: "confirm",
          title: "First",
          confirmLabel: "Go",
          onConfirm: () => work.promise,
          successToast: { title: "Done", body: "" },
        }}
      />,
    );
    fireEvent.click(main("Go"));
    act(() => open({ kind: "prompt", title: "Second", label: "Name", confirmLabel: "Save" }));
    await act(async () => end(work));
    expect(screen.getByRole("dialog", { name: "Second" })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(main("Save")).toHaveProperty("disabled", true);
    expect(toasts).toEqual([]);
  });

  it("leaves a same-titled replacement alone when the first succeeds late", async () => {
    const work = deferred();
    const first: PromptRequest = {
      kind: "confirm",
      title: "Same",
      confirmLabel: "Go",
      onConfirm: () => work.promise,
    };
    render(<Shell first={first} />);
    fireEvent.click(main("Go"));
    act(() => open({ ...first, onConfirm: undefined }));
    expect(main("Go")).toHaveProperty("disabled", false);
    await act(async () => work.resolve());
    expect(dialog()).not.toBeNull();
  });
});

describe("keys and focus", () => {
  it("takes focus in, keeps Tab inside, and gives focus back on Escape", () => {
    const view = render(<Shell first={null} />);
    const opener = view.getByText("Opener");
    opener.focus();
    act(() =>
      open({
        kind: "prompt",
        title: "Rename",
        label: "Name",
        value: "Old",
        confirmLabel: "Rename",
      }),
    );
    const field = screen.getByRole("textbox");
    expect(document.activeElement).toBe(field);
    const closeButton = main("Close dialog");
    const last = main("Rename");
    last.focus();
    fireEvent.keyDown(window, { key: "Tab" });
    expect(document.activeElement).toBe(closeButton);
    fireEvent.keyDown(window, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(last);
    const escape = new KeyboardEvent("keydown", { key: "Escape", cancelable: true });
    act(() => {
      window.dispatchEvent(escape);
    });
    expect(escape.defaultPrevented).toBe(true);
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("does not pull focus back when the user moved it elsewhere", () => {
    const view = render(
      <>
        <Shell first={null} />
        <input aria-label="elsewhere" />
      </>,
    );
    view.getByText("Opener").focus();
    act(() => open({ kind: "confirm", title: "Sure?", confirmLabel: "Yes" }));
    const elsewhere = view.getByLabelText("elsewhere");
    elsewhere.focus();
    act(() => open(null));
    expect(document.activeElement).toBe(elsewhere);
  });

  it("draws a danger confirm with its consequences and footer", () => {
    render(
      <Shell
        first={{
          kind: "confirm",
          title: "Remove worker",
          danger: true,
          consequences: ["Their shifts stay in history"],
          cancelLabel: "Keep",
          confirmLabel: "Remove",
        }}
      />,
    );
    expect(screen.getByText("report")).toBeTruthy();
    expect(screen.getByText("remove_circle")).toBeTruthy();
    expect(screen.getByText("This cannot be undone")).toBeTruthy();
    expect(main("Keep")).toBeTruthy();
    expect(screen.getByRole("dialog", { name: "Remove worker" }).getAttribute("aria-modal")).toBe(
      "true",
    );
  });

  it("marks a list of keyboard shortcuts with a key, not with the mark of something taken away", () => {
    const lines = ["Ctrl+K — search machines and screens", "Esc — close whatever is on top"];
    render(<Shell first={{ kind: "confirm", consequences: lines, pointsTone: "keys" }} />);
    const marks = [...document.querySelectorAll(".zuvo-dialog-points .ms")];
    expect(marks.map((mark) => mark.textContent)).toEqual(["keyboard", "keyboard"]);
  });
});

describe("presence", () => {
  it("lets a replaced dialog leave inert beside the new one, then removes it", () => {
    media.set("(prefers-reduced-motion: reduce)", false);
    vi.useFakeTimers();
    try {
      render(<Shell first={{ kind: "confirm", title: "One", confirmLabel: "Go" }} />);
      act(() => open({ kind: "confirm", title: "Two", confirmLabel: "Go" }));
      const backdrops = document.querySelectorAll(".zuvo-dialog-backdrop");
      expect(backdrops).toHaveLength(2);
      expect(backdrops[0].hasAttribute("inert")).toBe(true);
      expect(backdrops[0].hasAttribute("data-leaving")).toBe(true);
      act(() => vi.advanceTimersByTime(200));
      expect(document.querySelectorAll(".zuvo-dialog-backdrop")).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
