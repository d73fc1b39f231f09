import { useEffect, useRef } from "react";
import { runNavAction, type NavCommands } from "./navActions";
import { listenMenuCommands, menuAction } from "./menuCommands";
import { preventsDefault, shortcutAction, type ShortcutState } from "./shortcuts";

// One listener for the workspace's life; it reads the newest state and commands when a key arrives.
function useLatest<T>(value: T) {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

/** The workspace's keyboard shortcuts, on the window. */
export function useShortcuts(state: ShortcutState, commands: NavCommands): void {
  const latest = useLatest({ state, commands });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // A layer above the workspace's own took this Escape; one press closes one layer.
      if (event.key === "Escape" && event.defaultPrevented) return;
      const { state: now, commands: run } = latest.current;
      const action = shortcutAction(event, now);
      if (!action) return;
      if (preventsDefault(action)) event.preventDefault();
      runNavAction(action, run, now.macLook);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [latest]);
}

/** The shell's menu commands; they act whatever the lock state, as the menu is the shell's. */
export function useMenuCommands(commands: NavCommands, macLook: boolean): void {
  const latest = useLatest({ commands, macLook });
  useEffect(
    () =>
      listenMenuCommands((id) => {
        const action = menuAction(id);
        if (action) runNavAction(action, latest.current.commands, latest.current.macLook);
      }),
    [latest],
  );
}
