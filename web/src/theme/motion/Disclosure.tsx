import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { RevealOnReady } from "./RevealOnReady";
import { prefersReducedMotion } from "./reducedMotion";

export interface DisclosureProps {
  open: boolean;
  id: string;
  label: string;
  pending?: boolean;
  ready?: boolean;
  children?: ReactNode;
}

const DURATION_MS = 180;
const EASE = "cubic-bezier(.2,.8,.2,1)";

type Phase = "closed" | "opening" | "open" | "closing";

/** A region that grows open to its natural height and shrinks away when closed. */
export function Disclosure({
  open,
  id,
  label,
  pending = false,
  ready = true,
  children,
}: DisclosureProps) {
  const [phase, setPhase] = useState<Phase>(open ? "open" : "closed");
  const region = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const el = region.current;
    const instant = prefersReducedMotion();
    if (open) {
      if (phase === "open" || phase === "opening") return;
      if (instant) {
        setPhase("open");
        return;
      }
      setPhase("opening");
      return;
    }
    if (phase === "closed" || phase === "closing") return;
    if (el && document.activeElement && el.contains(document.activeElement)) {
      const opener = Array.from(document.querySelectorAll<HTMLElement>("[aria-controls]")).find(
        (c) => (c.getAttribute("aria-controls") ?? "").split(/\s+/).includes(id),
      );
      opener?.focus();
    }
    setPhase(instant ? "closed" : "closing");
  }, [open, phase, id]);

  // Height runs between 0 and the measured natural height, then lets go so content can reflow.
  useLayoutEffect(() => {
    const el = region.current;
    if (!el || (phase !== "opening" && phase !== "closing")) return;
    const natural = el.scrollHeight;
    const from = phase === "opening" ? 0 : natural;
    const to = phase === "opening" ? natural : 0;
    el.style.transition = "none";
    el.style.height = `${from}px`;
    el.style.opacity = phase === "opening" ? "0" : "1";
    void el.offsetHeight;
    el.style.transition = `height ${DURATION_MS}ms ${EASE}, opacity ${DURATION_MS}ms ${EASE}`;
    el.style.height = `${to}px`;
    el.style.opacity = phase === "opening" ? "1" : "0";
    const done = setTimeout(() => setPhase(phase === "opening" ? "open" : "closed"), DURATION_MS);
    return () => clearTimeout(done);
  }, [phase]);

  useLayoutEffect(() => {
    const el = region.current;
    if (el && phase === "open") {
      el.style.transition = "";
      el.style.height = "";
      el.style.opacity = "";
    }
  }, [phase]);

  // React 18 has no typed inert prop; the attribute is set directly.
  useLayoutEffect(() => {
    region.current?.toggleAttribute("inert", phase === "closing");
  }, [phase]);

  if (phase === "closed") return null;
  const closing = phase === "closing";
  return (
    <div
      ref={region}
      id={id}
      role="region"
      aria-label={label}
      aria-hidden={closing || undefined}
      style={{ overflow: "hidden", pointerEvents: closing ? "none" : undefined }}
    >
      <RevealOnReady pending={pending} ready={ready} className="zuvo-order-disclosure-content">
        {children}
      </RevealOnReady>
    </div>
  );
}
