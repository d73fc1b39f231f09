import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import { createPortal } from "react-dom";
import { TimePicker } from "./TimePicker";
import { timeOfDayText } from "./timeText";
import { placePopover, type Placement } from "./popoverPlacement";

export interface TimeFieldProps {
  value: string;
  onChange: (time: string) => void;
  disabled?: boolean;
  label: string;
  minuteStep?: number;
  align?: "left" | "right";
  height?: number;
}

export const POPOVER_ROOT_ATTR = "data-zuvo-time-popover-root";

function boxOf(el: Element) {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

/** A button showing a time that opens the time drums in a small popover. */
export function TimeField({
  value,
  onChange,
  disabled,
  label,
  minuteStep = 5,
  align = "left",
  height = 34,
}: TimeFieldProps) {
  const [open, setOpen] = useState(false);
  const [placement, setPlacement] = useState<Placement | null>(null);
  const [floatRoot, setFloatRoot] = useState<HTMLElement | null>(null);
  const remembered = useRef(value);
  const button = useRef<HTMLButtonElement>(null);
  const pop = useRef<HTMLDivElement>(null);
  const hourDrum = useRef<HTMLElement | null>(null);
  const popId = useId();

  const close = useCallback(
    (restore: boolean) => {
      if (restore) onChange(remembered.current);
      setOpen(false);
      setPlacement(null);
      button.current?.focus();
    },
    [onChange],
  );

  const toggle = () => {
    if (open) {
      close(false);
      return;
    }
    remembered.current = value;
    const el = button.current;
    setFloatRoot(el?.closest<HTMLElement>(`[${POPOVER_ROOT_ATTR}]`) ?? null);
    setOpen(true);
  };

  const place = useCallback(() => {
    const root = floatRoot;
    const field = button.current;
    const el = pop.current;
    if (!root || !field || !el) return;
    setPlacement(
      placePopover({
        field: boxOf(field),
        root: boxOf(root),
        rootLayout: { width: root.offsetWidth, height: root.offsetHeight },
        content: { width: el.offsetWidth, height: el.scrollHeight },
        align,
      }),
    );
  }, [floatRoot, align]);

  useLayoutEffect(() => {
    if (open && floatRoot) place();
  }, [open, floatRoot, place]);

  useEffect(() => {
    if (!open) return;
    const onScroll = (e: Event) => {
      if (!(e.target instanceof Node) || !pop.current?.contains(e.target)) place();
    };
    const onPress = (e: MouseEvent) => {
      const t = e.target as Node | null;
      if (t && (pop.current?.contains(t) || button.current?.contains(t))) return;
      setOpen(false);
      setPlacement(null);
    };
    // Escape belongs to the field first: it cancels here and goes no further.
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopImmediatePropagation();
      close(true);
    };
    const floating = floatRoot !== null;
    if (floating) {
      window.addEventListener("resize", place);
      window.addEventListener("scroll", onScroll, true);
      document.addEventListener("animationend", place, true);
    }
    document.addEventListener("mousedown", onPress, true);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", onScroll, true);
      document.removeEventListener("animationend", place, true);
      document.removeEventListener("mousedown", onPress, true);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [open, floatRoot, place, close]);

  const onButtonKey = (e: KeyboardEvent) => {
    if (open && e.key === "Tab" && !e.shiftKey && hourDrum.current) {
      e.preventDefault();
      hourDrum.current.focus();
    }
  };
  const onPopKey = (e: KeyboardEvent) => {
    if (e.key !== "Tab") return;
    const done = pop.current?.querySelector<HTMLElement>("[data-tf-done]");
    if (!e.shiftKey && document.activeElement === done) {
      e.preventDefault();
      hourDrum.current?.focus();
    } else if (e.shiftKey && document.activeElement === hourDrum.current) {
      e.preventDefault();
      button.current?.focus();
    }
  };

  const shown = value ? timeOfDayText(value) : "";
  const popover = open && (
    <div
      ref={pop}
      id={popId}
      className="zuvo-tf-pop"
      role="dialog"
      aria-label={label}
      data-side={align}
      data-floating={floatRoot ? "true" : undefined}
      style={
        floatRoot
          ? {
              position: "absolute",
              left: placement?.left ?? 0,
              top: placement?.top ?? 0,
              maxHeight: placement?.maxHeight,
              visibility: placement ? "visible" : "hidden",
            }
          : undefined
      }
      onKeyDown={onPopKey}
    >
      <TimePicker
        value={value}
        onChange={onChange}
        onCommit={() => close(false)}
        minuteStep={minuteStep}
        hourDrumRef={(el) => {
          hourDrum.current = el;
        }}
      />
      <div className="zuvo-tf-actions">
        <button
          type="button"
          className="zuv-btn zuv-btn-s zuv-btn-secondary"
          onClick={() => close(true)}
        >
          Cancel
        </button>
        <button
          type="button"
          className="zuv-btn zuv-btn-s zuv-btn-primary"
          data-tf-done
          onClick={() => close(false)}
        >
          Done
        </button>
      </div>
    </div>
  );

  return (
    <span className="zuvo-tf" data-align={align}>
      <button
        ref={button}
        type="button"
        className="zuvo-tf-btn"
        style={{ height }}
        disabled={disabled}
        aria-label={`${label}: ${shown || "not set"}`}
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-controls={open ? popId : undefined}
        onClick={toggle}
        onKeyDown={onButtonKey}
      >
        <span className="ms" aria-hidden="true">
          schedule
        </span>
        {shown || "Set time"}
      </button>
      {popover && (floatRoot ? createPortal(popover, floatRoot) : popover)}
    </span>
  );
}
