// The About dialog and the keyboard shortcut lines it lists (the first-run welcome lists them too).
import { APP_VERSION, BUILD_REVISION } from "../../runtime/appVersion";
import type { PromptRequest } from "../dialog/promptRequest";

export function keyboardShortcutList(macLook: boolean): string[] {
  const m = macLook ? "Cmd" : "Ctrl";
  return [
    `${m}+K — search machines and screens`,
    `${m}+L — lock the screen now`,
    `${m}+1 … ${m}+9 — switch screens, in the sidebar's order`,
    `${m}+= and ${m}+\u2212 — display size · ${m}+0 resets to 100%`,
    macLook
      ? "Shift+Cmd+F — the full-screen floor display"
      : "F9 — TV mode: the full-screen floor display",
    macLook
      ? "Ctrl+Cmd+F — full screen, for a wall display"
      : "F11 — full screen, for a wall display",
    "Esc — close whatever is on top",
  ];
}

export function aboutDialog(
  factoryId: string | null | undefined,
  factoryZone: string | null | undefined,
  macLook: boolean,
  revision: string = BUILD_REVISION,
): PromptRequest {
  return {
    kind: "confirm",
    title: `Zuvo Vizedov Arozov ${APP_VERSION}`,
    message:
      `Build ${revision.slice(0, 8)} · Factory ${factoryId || "—"} · ` +
      `timezone ${factoryZone || "—"}. Keyboard shortcuts:`,
    consequences: keyboardShortcutList(macLook),
    pointsTone: "keys",
    confirmLabel: "Close",
    sole: true,
  };
}
