import { useEffect, useRef, useState, type AnimationEvent, type ReactNode } from "react";
import { prefersReducedMotion } from "./reducedMotion";

export interface RevealOnReadyProps {
  pending: boolean;
  ready: boolean;
  className?: string;
  children?: ReactNode;
}

/** Plays one short settle animation when content that was loading becomes ready. */
export function RevealOnReady({ pending, ready, className, children }: RevealOnReadyProps) {
  const wasPending = useRef(pending);
  const [revealing, setRevealing] = useState(false);

  useEffect(() => {
    if (wasPending.current && !pending && ready && !prefersReducedMotion()) setRevealing(true);
    wasPending.current = pending;
  }, [pending, ready]);

  const onAnimationEnd = (event: AnimationEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) setRevealing(false);
  };

  const classes = [className, revealing ? "zuvo-reveal" : null].filter(Boolean).join(" ");
  return (
    <div className={classes || undefined} onAnimationEnd={onAnimationEnd}>
      {children}
    </div>
  );
}
