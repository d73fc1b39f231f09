import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AGENTS, installFakeShell, removeFakeShell, setUserAgent } from "../testing/fakeShell";
import { beginReportSession } from "./reportBridge";
import { ReportFileOptions, ReportFileOptionsPanel } from "./ReportFileOptions";

const settle = () => act(async () => {});

function desktop(agent: string, answers: Record<string, unknown>) {
  setUserAgent(agent);
  const shell = installFakeShell({ "plugin:report-files|begin_session": "s1", ...answers });
  beginReportSession();
  return shell;
}

function Field({ initial = "Shift A", includeXlsx = false }) {
  const [stem, setStem] = useState(initial);
  return <ReportFileOptions stem={stem} onChange={setStem} includeXlsx={includeXlsx} />;
}

const help = () => document.querySelector(".report-help")?.textContent;
const destination = () => document.querySelector(".report-destination-text");

afterEach(() => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
});

describe("ReportFileOptions", () => {
  it.each([
    [false, "Your browser manages the final download location."],
    [true, "PDF and Excel are separate browser downloads."],
  ])(
    "in a browser (spreadsheet %s) names the download and offers no folder buttons",
    async (xlsx, line) => {
      render(<Field includeXlsx={xlsx} />);
      await settle();
      expect(help()).toBe(line);
      expect(destination()?.textContent).toBe("Your browser’s download location");
      expect(screen.queryByRole("button")).toBeNull();
    },
  );

  it("marks a name it cannot use and explains why while it is typed", async () => {
    render(<Field />);
    const input = screen.getByLabelText("File name");
    expect(input.getAttribute("maxlength")).toBe("180");
    fireEvent.change(input, { target: { value: "a/b" } });
    expect(input.getAttribute("aria-invalid")).toBe("true");
    expect(help()).toMatch(/^Use a file name without path separators/);
    expect(input.getAttribute("aria-describedby")).toBe(document.querySelector(".report-help")?.id);
    fireEvent.change(input, { target: { value: "Night" } });
    expect(input.getAttribute("aria-invalid")).toBe("false");
  });

  it.each([
    [AGENTS.windows, /^Save opens Save As for each file\./],
    [AGENTS.linux, /^Choose a folder for this session, or choose the final location in Save As/],
  ])("gives the desktop's help line", async (agent, line) => {
    desktop(agent, { "plugin:report-files|get_destination": { folder: null, available: false } });
    render(<Field />);
    await settle();
    expect(help()).toMatch(line);
    expect(destination()?.textContent).toBe("Choose in Save As");
    expect(screen.getByRole("button", { name: "Choose" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Open selected folder" })).toBeNull();
  });

  it("changes the folder, keeps it on a cancel, and opens it while it is available", async () => {
    const choices: unknown[] = [null, { folder: "/mnt/gone", available: false }];
    const shell = desktop(AGENTS.linux, {
      "plugin:report-files|get_destination": { folder: "/home/u/Reports", available: true },
      "plugin:report-files|choose_destination": () => choices.shift(),
      "plugin:report-files|reveal_location": null,
    });
    render(<Field />);
    await settle();
    expect(destination()?.textContent).toBe("/home/u/Reports");
    expect(destination()?.getAttribute("title")).toBe("/home/u/Reports");
    fireEvent.click(screen.getByRole("button", { name: "Open selected folder" }));
    await settle();
    expect(shell.invoke).toHaveBeenCalledWith("plugin:report-files|reveal_location", {
      session: "s1",
      target: "destination",
    });
    fireEvent.click(screen.getByRole("button", { name: "Change" }));
    await settle();
    expect(destination()?.textContent).toBe("/home/u/Reports");
    fireEvent.click(screen.getByRole("button", { name: "Change" }));
    await settle();
    expect(destination()?.textContent).toBe("/mnt/gone");
    expect(screen.getByText("This folder is unavailable. Choose another folder.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Open selected folder" })).toBeNull();
  });

  it("shows a failed read or folder action as its status line", async () => {
    desktop(AGENTS.linux, {
      "plugin:report-files|get_destination": () => {
        throw "The file operation could not be completed.";
      },
      "plugin:report-files|choose_destination": () => {
        throw "Finish the open file dialog first.";
      },
    });
    render(<Field />);
    await settle();
    expect(screen.getByRole("status").textContent).toBe(
      "Folder actions are unavailable. Please try again in the desktop app.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Choose" }));
    await settle();
    expect(screen.getByRole("status").textContent).toBe("Finish the open file dialog first.");
  });

  it("keeps its buttons off while the panel is disabled", async () => {
    desktop(AGENTS.linux, {
      "plugin:report-files|get_destination": { folder: "/r", available: true },
    });
    render(<ReportFileOptions stem="a" onChange={() => {}} includeXlsx={false} disabled />);
    await settle();
    for (const button of screen.getAllByRole("button"))
      expect((button as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("ReportFileOptionsPanel", () => {
  it("keeps Tab inside its dialog and gives focus back when it closes", async () => {
    desktop(AGENTS.linux, {
      "plugin:report-files|get_destination": { folder: "/r", available: true },
    });
    const opener = document.createElement("button");
    document.body.appendChild(opener);
    opener.focus();
    const view = render(
      <div role="dialog" aria-label="Save report">
        <button type="button">Close</button>
        <ReportFileOptionsPanel stem="a" onChange={() => {}} includeXlsx={false} />
      </div>,
    );
    await settle();
    const close = screen.getByRole("button", { name: "Close" });
    const last = screen.getByRole("button", { name: "Open selected folder" });
    expect(document.activeElement).toBe(close);
    last.focus();
    fireEvent.keyDown(last, { key: "Tab" });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(close, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(last);
    opener.focus();
    fireEvent.keyDown(opener, { key: "Tab" });
    expect(document.activeElement).toBe(close);
    // A dialog opened over this one keeps its own focus.
    const over = document.createElement("div");
    over.setAttribute("role", "dialog");
    const overButton = document.createElement("button");
    over.appendChild(overButton);
    document.body.appendChild(over);
    overButton.focus();
    fireEvent.keyDown(overButton, { key: "Tab" });
    expect(document.activeElement).toBe(overButton);
    over.remove();
    opener.focus();
    view.unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });
});
