// Small pieces the screens draw with.
import type { CSSProperties, KeyboardEvent as ReactKeyboardEvent, ReactNode } from "react";

export function Glyph({ name, style }: { name: string; style?: CSSProperties }) {
  return (
    <span className="ms" aria-hidden="true" style={style}>
      {name}
    </span>
  );
}

/** A clickable element that is not a button: focusable, and acts on Enter or Space. */
export function Clickable(props: {
  className?: string;
  title?: string;
  onClick: () => void;
  style?: CSSProperties;
  pressed?: boolean;
  children: ReactNode;
}) {
  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      props.onClick();
    }
  };
  return (
    <div
      role="button"
      tabIndex={0}
      className={props.className}
      title={props.title}
      style={props.style}
      aria-pressed={props.pressed}
      onClick={props.onClick}
      onKeyDown={onKeyDown}
    >
      {props.children}
    </div>
  );
}
