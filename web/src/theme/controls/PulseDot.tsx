import type { CSSProperties } from "react";

/**
 * A status dot whose pulse plays a few times each time `status` changes and then rests (the
 * count is in styles.css): a pulse that never ends has the web view composite the whole window
 * every frame, which costs cores under software GL. A new status mounts a new dot, and a new
 * element starts its animation afresh.
 */
export function PulseDot({
  status,
  className,
  style,
}: {
  status: string;
  className: string;
  style?: CSSProperties;
}) {
  return (
    <span key={status} className={`zuvo-pulse-dot ${className}`} aria-hidden="true" style={style} />
  );
}
