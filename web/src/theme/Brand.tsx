import type { CSSProperties } from "react";

const LOGO_ASPECT = 207 / 689;

/** The wordmark with its tagline, filled with the skin's brand colour. */
export function BrandLogo({ width = 168, style }: { width?: number; style?: CSSProperties }) {
  return (
    <span
      className="zuvo-brand-logo"
      role="img"
      aria-label="Zuvo — improves performance"
      style={{ width, height: Math.round(width * LOGO_ASPECT), ...style }}
    />
  );
}

/** The square brand mark; decorative, so hidden from assistive technology. */
export function BrandMark({ size = 32, style }: { size?: number; style?: CSSProperties }) {
  return (
    <span
      className="zuvo-brand-mark"
      aria-hidden="true"
      style={{ width: size, height: size, ...style }}
    />
  );
}
