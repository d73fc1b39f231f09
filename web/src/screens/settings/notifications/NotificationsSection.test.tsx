import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { NotificationsSection } from "./NotificationsSection";
import {
  buildNotificationSettingsModel,
  type NotificationSettingsInputs,
} from "./notificationSettingsModel";
import { notificationSettingsInputs } from "../../../testing/notificationSettingsInputs";

const inputs = (fields: Partial<NotificationSettingsInputs> = {}) =>
  notificationSettingsInputs(
    (p) => {
      p.inbox["stopped-too-long"] = true;
      p.quiet.on = true;
    },
    { platform: "linux", ...fields },
  );

afterEach(cleanup);

describe("NotificationsSection", () => {
  it("draws the desktop app's switches, limits, quiet hours and the test button", () => {
    const input = inputs();
    render(<NotificationsSection na={buildNotificationSettingsModel(input)} />);
    expect(screen.getByTestId("notifications-state").textContent).toBe("ON");
    expect(
      screen.getByText("POP-UPS ON THIS COMPUTER").closest(".zuvo-native-settings"),
    ).not.toBeNull();
    fireEvent.click(screen.getByRole("switch", { name: "Rolls, Inbox" }));
    expect(input.onSetInboxKind).toHaveBeenCalledWith("roll", false);
    fireEvent.click(screen.getByRole("switch", { name: "Maintenance, Inbox" }));
    expect(input.onToggleInbox).toHaveBeenCalledWith("maintenance", false);
    fireEvent.click(screen.getByRole("switch", { name: "Every fault, Pop-up" }));
    expect(input.onSetKind).toHaveBeenCalledWith("fault", true);
    const limits = screen.getByRole("group", { name: "Stopped too long: when to tell me" });
    expect(within(limits).getByRole("button", { name: "15m" }).getAttribute("aria-pressed")).toBe(
      "true",
    );
    fireEvent.click(within(limits).getByRole("button", { name: "30m" }));
    expect(input.onSetFloorLimit).toHaveBeenCalledWith({ unexplainedStopMs: 30 * 60_000 });
    fireEvent.click(screen.getByRole("switch", { name: "Show pop-ups in Linux" }));
    expect(input.onUpdateNotify).toHaveBeenCalledWith({ desktopOn: false });
    fireEvent.click(screen.getByRole("button", { name: "Quiet until" }));
    expect(input.openTimePrompt).toHaveBeenCalledWith(
      expect.objectContaining({ title: "Quiet until" }),
    );
    fireEvent.click(screen.getByRole("button", { name: /Send a test alert/ }));
    expect(input.onSendTest).toHaveBeenCalled();
    expect(screen.getByText("10:00 PM to 6:00 AM")).toBeTruthy();
  });

  it("keeps only the INBOX column in a browser", () => {
    render(<NotificationsSection na={buildNotificationSettingsModel(inputs({ native: false }))} />);
    expect(screen.queryByRole("switch", { name: /Pop-up/ })).toBeNull();
    expect(screen.queryByText("POP-UPS ON THIS COMPUTER")).toBeNull();
    expect(screen.getByRole("switch", { name: "Every fault, Inbox" })).toBeTruthy();
  });
});
