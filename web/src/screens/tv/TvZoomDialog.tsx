import { useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import { useFocusTrap } from "../../theme/controls/useFocusTrap";
import { prefersReducedMotion } from "../../theme/motion/reducedMotion";
import type { Size } from "./tvGrid";
import {
  growFrom,
  TV_ZOOM_CLOSE_MS,
  TV_ZOOM_OPEN_EASING,
  TV_ZOOM_OPEN_MS,
  TV_ZOOM_REMOVE_MS,
  TV_ZOOM_SHRINK_MS,
  tvZoomSize,
  type Box,
} from "./tvZoom";

export interface TvZoomDialogProps {
  name: string;
  /** Changes on every step, which restarts the wait for closing by itself. */
  stepCount: number;
  from: Box | null;
  closing: boolean;
  windowSize: Size;
  onStep: (step: 1 | -1) => void;
  onClose: () => void;
  /** After the panel has shrunk away. */
  onGone: () => void;
  /** Where focus goes once the panel is gone. */
  restoreFocus: () => void;
  children: ReactNode;
}

function animate(el: HTMLElement, frames: Keyframe[], options: KeyframeAnimationOptions) {
  if (prefersReducedMotion() || typeof el.animate !== "function") return;
  el.animate(frames, options);
}

export function TvZoomDialog(props: TvZoomDialogProps) {
  const { closing, onClose, onGone } = props;
  const panel = useRef<HTMLDivElement>(null);
  const size = tvZoomSize(props.windowSize);
  useFocusTrap(panel, props.restoreFocus);

  const grown = useRef(false);
  useLayoutEffect(() => {
    const el = panel.current;
    if (!el || grown.current || !props.from) return;
    grown.current = true;
    animate(
      el,
      [
        { transform: growFrom(props.from, size, props.windowSize), opacity: 0.4 },
        { transform: "none", opacity: 1 },
      ],
      { duration: TV_ZOOM_OPEN_MS, easing: TV_ZOOM_OPEN_EASING },
    );
  });

  useEffect(() => {
    if (!closing) return undefined;
    const el = panel.current;
    if (prefersReducedMotion() || !el) {
      onGone();
      return undefined;
    }
    animate(
      el,
      [
        { transform: "none", opacity: 1 },
        { transform: "scale(0.94)", opacity: 0 },
      ],
      {
        duration: TV_ZOOM_SHRINK_MS,
        easing: "ease-in",
        fill: "forwards",
      },
    );
    const timer = setTimeout(onGone, TV_ZOOM_REMOVE_MS);
    return () => clearTimeout(timer);
  }, [closing, onGone]);

  useEffect(() => {
    if (closing) return undefined;
    const timer = setTimeout(onClose, TV_ZOOM_CLOSE_MS);
    return () => clearTimeout(timer);
  }, [props.stepCount, closing, onClose]);

  return (
    <div
      className="tvd-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        className="tvd-panel"
        role="dialog"
        aria-modal="true"
        aria-label={props.name}
        style={{ width: size.width, height: size.height }}
      >
        <button type="button" className="tvd-close" aria-label="Back to the wall" onClick={onClose}>
          ×
        </button>
        <button
          type="button"
          className="tvd-step tvd-prev"
          aria-label="Previous machine"
          onClick={() => props.onStep(-1)}
        >
          ‹
        </button>
        <button
          type="button"
          className="tvd-step tvd-next"
          aria-label="Next machine"
          onClick={() => props.onStep(1)}
        >
          ›
        </button>
        <div className="tvd-body">{props.children}</div>
      </div>
    </div>
  );
}
