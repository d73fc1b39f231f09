import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useFocusTrap } from "../../theme/controls/useFocusTrap";
import type { ScreenId } from "../screens";
import { phoneTabLabel, phoneTabs, sheetGroups, type PhoneNav } from "./phoneTabs";
import type { RailBuild, RailUserCard } from "./railModel";
import "./phoneTabs.css";

export const SHEET_CLOSE_WIDTH_PX = 901;
const DRAG_CLOSE_PX = 90;
const DRAG_CLOSE_PX_PER_S = 600;
const DRAG_ELASTIC = 0.7;
/** The sheet's slide; the backdrop's fade is shorter and ends within it. */
export const SHEET_MOTION_MS = 320;

export interface PhoneTabBarProps extends PhoneNav {
  me: RailUserCard;
  build: RailBuild;
  view: ScreenId;
  /** The orders screen with an order or the wizard open counts as a screen of its own. */
  orders?: { showNothing: boolean };
}

function Icon({ name }: { name: string }) {
  return (
    <span className="ms" aria-hidden="true">
      {name}
    </span>
  );
}

interface Drag {
  startY: number;
  lastY: number;
  lastAt: number;
  speed: number;
}

function Sheet({
  props,
  leaving,
  onClose,
}: {
  props: PhoneTabBarProps;
  leaving: boolean;
  onClose: () => void;
}) {
  const panel = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const [offset, setOffset] = useState(0);
  useFocusTrap(panel);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    const wide = window.matchMedia(`(min-width: ${SHEET_CLOSE_WIDTH_PX}px)`);
    const onWidth = () => wide.matches && onClose();
    window.addEventListener("keydown", onKey);
    wide.addEventListener("change", onWidth);
    return () => {
      window.removeEventListener("keydown", onKey);
      wide.removeEventListener("change", onWidth);
    };
  }, [onClose]);

  const choose = (go: () => void) => {
    onClose();
    go();
  };
  const onDown = (event: ReactPointerEvent) => {
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = {
      startY: event.clientY,
      lastY: event.clientY,
      lastAt: event.timeStamp,
      speed: 0,
    };
  };
  const onMove = (event: ReactPointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const dt = (event.timeStamp - d.lastAt) / 1000;
    if (dt > 0) d.speed = (event.clientY - d.lastY) / dt;
    d.lastY = event.clientY;
    d.lastAt = event.timeStamp;
    setOffset(Math.max(0, event.clientY - d.startY) * DRAG_ELASTIC);
  };
  const onUp = (event: ReactPointerEvent) => {
    const d = drag.current;
    drag.current = null;
    if (!d) return;
    setOffset(0);
    if (event.clientY - d.startY > DRAG_CLOSE_PX || d.speed > DRAG_CLOSE_PX_PER_S) onClose();
  };

  return (
    <>
      <div
        className="zuvo-phone-backdrop"
        data-leaving={leaving ? "" : undefined}
        onClick={onClose}
      />
      <div
        ref={panel}
        className="zuvo-phone-sheet"
        role="dialog"
        aria-modal="true"
        aria-labelledby="zuvo-phone-sheet-title"
        data-elev="raise"
        data-leaving={leaving ? "" : undefined}
        data-dragging={offset > 0 ? "" : undefined}
        style={offset > 0 ? { transform: `translateY(${offset}px)` } : undefined}
      >
        <div
          className="zuvo-phone-sheet-grip"
          data-testid="phone-sheet-grip"
          onPointerDown={onDown}
          onPointerMove={onMove}
          onPointerUp={onUp}
          onPointerCancel={onUp}
        />
        <div className="zuvo-phone-sheet-head">
          <h2 id="zuvo-phone-sheet-title">All sections</h2>
          <button
            type="button"
            className="zuv-btn zuv-btn-icon"
            aria-label="Close"
            onClick={onClose}
          >
            <Icon name="close" />
          </button>
        </div>
        <button
          type="button"
          className="zuvo-phone-me"
          aria-label={props.me.hint}
          onClick={() => choose(props.me.go)}
        >
          <span className="zuvo-phone-avatar">{props.me.initials}</span>
          <span>
            <strong>{props.me.name}</strong>
            <small>{props.me.role}</small>
          </span>
        </button>
        {sheetGroups(props).map((group) => (
          <section key={group.title}>
            <h3>{group.title}</h3>
            <div className="zuvo-phone-grid">
              {group.items.map((item) => (
                <button
                  key={item.key}
                  type="button"
                  aria-current={item.current || undefined}
                  onClick={() => choose(item.go)}
                >
                  <Icon name={item.icon} />
                  <span>{item.label}</span>
                </button>
              ))}
            </div>
          </section>
        ))}
        <button
          type="button"
          className="zuvo-phone-about"
          onClick={() => choose(props.build.about)}
        >{`ZCS ${props.build.version}`}</button>
      </div>
    </>
  );
}

/** The bottom tab bar of a narrow browser window, in place of the rail. */
export function PhoneTabBar(props: PhoneTabBarProps) {
  const [sheet, setSheet] = useState<"closed" | "open" | "leaving">("closed");
  const open = sheet === "open";
  const tabs = phoneTabs(props);
  const close = useRef(() => setSheet((now) => (now === "open" ? "leaving" : now))).current;

  // The sheet stays for its leave motion, none under reduced motion.
  useEffect(() => {
    if (sheet !== "leaving") return undefined;
    const still = window.matchMedia?.("(prefers-reduced-motion: reduce)").matches === true;
    const timer = setTimeout(() => setSheet("closed"), still ? 0 : SHEET_MOTION_MS);
    return () => clearTimeout(timer);
  }, [sheet]);

  // A new screen starts at its top.
  const screenKey =
    props.view === "orders" && props.orders?.showNothing === false ? "orders:open" : props.view;
  useEffect(() => {
    document.querySelector(".zuvo-workspace-scroll")?.scrollTo?.({ top: 0 });
  }, [screenKey]);

  return (
    <>
      <nav className="zuvo-phone-tabs" aria-label="Sections" data-testid="phone-tabs">
        {tabs.map((item) => (
          <button
            key={item.key}
            type="button"
            aria-label={phoneTabLabel(item)}
            aria-current={item.current || undefined}
            onClick={item.go}
          >
            <Icon name={item.icon} />
            <span>{item.label}</span>
            {item.badge ? <b className="zuvo-phone-badge">{item.badge}</b> : null}
          </button>
        ))}
        <button
          type="button"
          aria-haspopup="dialog"
          aria-expanded={open}
          aria-current={!open && !tabs.some((t) => t.current) ? "page" : undefined}
          onClick={() => setSheet(open ? "leaving" : "open")}
        >
          <Icon name="apps" />
          <span>More</span>
        </button>
      </nav>
      {sheet === "closed" ? null : (
        <Sheet props={props} leaving={sheet === "leaving"} onClose={close} />
      )}
    </>
  );
}
