import type { KeyboardEvent } from "react";

/** Lets a non-button element act on Enter and Space like a button does. */
export function keyActivate(action: () => void): (event: KeyboardEvent) => void {
  return (event) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    action();
  };
}
