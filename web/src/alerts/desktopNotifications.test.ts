import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import {
  ensurePermission,
  notificationPermission,
  notifyDesktop,
  sendDesktopNotification,
} from "./desktopNotifications";

afterEach(removeFakeShell);

const ITEM = { title: "N1", body: "Top IRO — machine stopped" };

describe("desktop notification service", () => {
  it("does nothing in a plain browser", async () => {
    expect(await notificationPermission()).toBeNull();
    expect(await ensurePermission()).toBeNull();
    expect(await sendDesktopNotification(ITEM)).toBe("pre_send");
    expect(await notifyDesktop("a", "b")).toBe(false);
  });

  it("sends once permission is granted", async () => {
    const shell = installFakeShell({
      "plugin:notification|is_permission_granted": true,
      "plugin:notification|notify": null,
    });
    expect(await sendDesktopNotification(ITEM)).toBe("accepted");
    expect(shell.invoke).toHaveBeenLastCalledWith("plugin:notification|notify", ITEM);
  });

  it("asks once when not granted, and sends nothing when refused", async () => {
    const shell = installFakeShell({
      "plugin:notification|is_permission_granted": false,
      "plugin:notification|request_permission": "denied",
      "plugin:notification|notify": null,
    });
    expect(await sendDesktopNotification(ITEM)).toBe("pre_send");
    expect(shell.commands()).toEqual([
      "plugin:notification|is_permission_granted",
      "plugin:notification|request_permission",
    ]);
  });

  it("reads a failed permission check as nothing sent and a failed send as uncertain", async () => {
    installFakeShell({ "plugin:notification|notify": null });
    expect(await sendDesktopNotification(ITEM)).toBe("pre_send");
    installFakeShell({
      "plugin:notification|is_permission_granted": true,
      "plugin:notification|notify": () => {
        throw "The notification could not be shown: no server.";
      },
    });
    expect(await sendDesktopNotification(ITEM)).toBe("uncertain");
  });
});
