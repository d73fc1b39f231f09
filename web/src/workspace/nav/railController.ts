// The rail's pointer, focus and motion effects. They live outside React so that
// moving the pointer or a tooltip never re-renders the workspace.
import { prefersReducedMotion } from "../../theme/motion/reducedMotion";

export interface RailControllerState {
  view: string;
  collapsed: boolean;
  plusShown: boolean;
  alertCount: number;
}

export interface RailController {
  update: (state: RailControllerState) => void;
  dispose: () => void;
}

export const RAIL_ROWS = ".zuvo-rail-row, .zuvo-rail-card, .zuvo-rail-version";
const EDGE_PX = 2;
const SCROLL_MARGIN_PX = 8;
export const TIP_SHOW_MS = 90;
export const TIP_HIDE_MS = 60;
/** Alerts already there when the workspace opens arrive in the first seconds; they do not bounce. */
export const BOUNCE_QUIET_MS = 4000;

const NAV_KEYS = new Set(["ArrowDown", "ArrowUp", "Home", "End"]);

type Timer = ReturnType<typeof setTimeout> | undefined;

function scrollListTo(list: HTMLElement, top: number, smooth: boolean): void {
  if (typeof list.scrollTo === "function")
    list.scrollTo({ top, behavior: smooth ? "smooth" : "auto" });
  else list.scrollTop = top;
}

/** Mounts the effects on a rail zone; a zone without its rail, list, pill or hover mark gets none. */
export function createRailController(zone: HTMLElement): RailController {
  const rail = zone.querySelector<HTMLElement>(".zuvo-rail");
  const list = rail?.querySelector<HTMLElement>(".zuvo-rail-nav");
  const pill = list?.querySelector<HTMLElement>(".zuvo-rail-pill");
  const hover = list?.querySelector<HTMLElement>(".zuvo-rail-hover");
  if (!rail || !list || !pill || !hover) return { update: () => {}, dispose: () => {} };
  const tip = zone.querySelector<HTMLElement>(".zuvo-rail-tip");

  let state: RailControllerState | null = null;
  let placed = false;
  let pillY: number | null = null;
  let move: "a" | "b" = "b";
  let hoverPlaced = false;
  let hovered: HTMLElement | null = null;
  let tipShowing = false;
  let showTimer: Timer;
  let hideTimer: Timer;
  let countSince = 0;
  let lastCount = 0;

  const rowOf = (target: EventTarget | null, within: HTMLElement): HTMLElement | null => {
    const row = target instanceof Element ? target.closest<HTMLElement>(RAIL_ROWS) : null;
    return row && within.contains(row) ? row : null;
  };

  const markEdges = () => {
    const above = list.scrollTop > EDGE_PX;
    const below = list.scrollHeight - list.clientHeight - list.scrollTop > EDGE_PX;
    if (above || below) list.dataset.more = above && below ? "both" : above ? "above" : "below";
    else delete list.dataset.more;
  };

  const scrollIntoList = (row: HTMLElement, smooth: boolean) => {
    if (!list.contains(row)) return;
    const top = row.offsetTop - SCROLL_MARGIN_PX;
    const bottom = row.offsetTop + row.offsetHeight + SCROLL_MARGIN_PX;
    if (top < list.scrollTop) scrollListTo(list, Math.max(0, top), smooth);
    else if (bottom > list.scrollTop + list.clientHeight)
      scrollListTo(list, bottom - list.clientHeight, smooth);
  };

  const placePill = (animate: boolean, reveal = true) => {
    const row = [...list.querySelectorAll<HTMLElement>(RAIL_ROWS)].find(
      (r) => r.getAttribute("aria-current") === "page",
    );
    if (!row) {
      delete pill.dataset.on;
      markEdges();
      return;
    }
    const y = row.offsetTop;
    const snap = !placed || !animate || prefersReducedMotion();
    if (snap) {
      pill.dataset.snap = "";
    } else if (y !== pillY) {
      pill.dataset.dir = pillY === null || y > pillY ? "down" : "up";
      move = move === "a" ? "b" : "a";
      pill.dataset.move = move;
    }
    pill.style.setProperty("--y", `${y}px`);
    pill.style.setProperty("--h", `${row.offsetHeight}px`);
    if (snap) {
      void pill.offsetHeight; // lands the position before the transition comes back
      delete pill.dataset.snap;
    }
    if (reveal) scrollIntoList(row, !snap);
    if (hovered === row) delete hover.dataset.on;
    placed = true;
    pillY = y;
    pill.dataset.on = "";
    markEdges();
  };

  const onListPointer = (event: PointerEvent) => {
    if (event.pointerType === "touch") return;
    const row = rowOf(event.target, list);
    if (!row) return;
    hovered = row;
    if (!hoverPlaced) hover.dataset.snap = "";
    hover.style.setProperty("--hy", `${row.offsetTop}px`);
    hover.style.setProperty("--hh", `${row.offsetHeight}px`);
    if (!hoverPlaced) {
      void hover.offsetHeight;
      delete hover.dataset.snap;
      hoverPlaced = true;
    }
    if (row.getAttribute("aria-current") === "page") delete hover.dataset.on;
    else hover.dataset.on = "";
  };
  const onListLeave = () => {
    hovered = null;
    delete hover.dataset.on;
  };

  const clearTipTimers = () => {
    clearTimeout(showTimer);
    clearTimeout(hideTimer);
    showTimer = hideTimer = undefined;
  };
  const hideTip = () => {
    clearTipTimers();
    tipShowing = false;
    if (tip) delete tip.dataset.on;
  };
  const fillTip = (row: HTMLElement) => {
    if (!tip) return;
    const line = (className: string, text: string) => {
      const el = document.createElement("div");
      el.className = className;
      el.textContent = text;
      return el;
    };
    const parts = [
      line("zuvo-rail-tip-text", row.dataset.railTip ?? row.getAttribute("aria-label") ?? ""),
    ];
    const sub = row.dataset.railSub;
    if (sub) parts.push(line("zuvo-rail-tip-sub", sub));
    const badge = row.querySelector(".zuvo-rail-badge")?.textContent;
    if (badge) parts.push(line("zuvo-rail-tip-count", `${badge} unread`));
    const keys = row.dataset.railKeys;
    if (keys) parts.push(line("zuvo-rail-tip-keys", keys));
    tip.replaceChildren(...parts);
    const rowBox = row.getBoundingClientRect();
    const zoneBox = zone.getBoundingClientRect();
    tip.style.setProperty("--ty", `${rowBox.top + rowBox.height / 2 - zoneBox.top}px`);
  };
  const showTip = (row: HTMLElement) => {
    if (!tip || !state?.collapsed) return;
    clearTipTimers();
    const show = () => {
      fillTip(row);
      tip.dataset.on = "";
      tipShowing = true;
    };
    if (tipShowing || prefersReducedMotion()) show();
    else showTimer = setTimeout(show, TIP_SHOW_MS);
  };
  const hideTipSoon = () => {
    clearTipTimers();
    hideTimer = setTimeout(hideTip, TIP_HIDE_MS);
  };

  const onRailPointer = (event: PointerEvent) => {
    if (event.pointerType === "touch") return;
    const row = rowOf(event.target, rail);
    if (row) showTip(row);
  };
  const onRailFocus = (event: FocusEvent) => {
    const row = rowOf(event.target, rail);
    if (row) showTip(row);
  };
  const onRailBlur = (event: FocusEvent) => {
    if (!(event.relatedTarget instanceof Node && rail.contains(event.relatedTarget))) hideTipSoon();
  };
  const onScroll = () => {
    hideTip();
    markEdges();
  };

  const onKey = (event: KeyboardEvent) => {
    if (
      !NAV_KEYS.has(event.key) ||
      event.altKey ||
      event.ctrlKey ||
      event.metaKey ||
      event.shiftKey
    )
      return;
    const rows = [...rail.querySelectorAll<HTMLElement>(RAIL_ROWS)];
    if (rows.length === 0) return;
    const at = rows.findIndex((r) => r.contains(document.activeElement));
    const last = rows.length - 1;
    const next =
      event.key === "Home"
        ? 0
        : event.key === "End"
          ? last
          : event.key === "ArrowDown"
            ? at < 0 || at === last
              ? 0
              : at + 1
            : at <= 0
              ? last
              : at - 1;
    event.preventDefault();
    rows[next].focus();
    scrollIntoList(rows[next], true);
  };

  const bounceAlerts = (collapsed: boolean) => {
    const row = list.querySelector<HTMLElement>('[data-rail-row="alerts"]');
    const mark = row?.querySelector<HTMLElement>(collapsed ? ".zuvo-rail-dot" : ".zuvo-rail-badge");
    const icon = row?.querySelector<HTMLElement>(".zuvo-rail-icon");
    const peak = collapsed ? 1.7 : 1.32;
    if (typeof mark?.animate === "function") {
      mark.animate(
        [{ transform: "scale(1)" }, { transform: `scale(${peak})` }, { transform: "scale(1)" }],
        {
          duration: 560,
          easing: "cubic-bezier(.34,1.56,.64,1)",
        },
      );
    }
    if (typeof icon?.animate === "function") {
      icon.animate(
        [0, -14, 10, -5, 0].map((deg) => ({ transform: `rotate(${deg}deg)` })),
        { duration: 620, easing: "ease-out" },
      );
    }
  };

  list.addEventListener("pointerover", onListPointer);
  list.addEventListener("pointerleave", onListLeave);
  list.addEventListener("scroll", onScroll, { passive: true });
  rail.addEventListener("pointerover", onRailPointer);
  rail.addEventListener("pointerleave", hideTipSoon);
  rail.addEventListener("focusin", onRailFocus);
  rail.addEventListener("focusout", onRailBlur);
  rail.addEventListener("keydown", onKey);
  // Fonts landing, a new display size or a taller window move the rows under the pill.
  const onResize = () => (placed ? placePill(false, false) : markEdges());
  const resize = typeof ResizeObserver === "function" ? new ResizeObserver(onResize) : null;
  resize?.observe(list);

  return {
    update(next) {
      const prev = state;
      state = next;
      if (!prev) {
        placePill(false);
        countSince = Date.now();
        lastCount = next.alertCount;
        return;
      }
      if (prev.view !== next.view) placePill(true);
      else if (prev.plusShown !== next.plusShown || prev.collapsed !== next.collapsed)
        placePill(false);
      if (prev.collapsed && !next.collapsed) hideTip();
      if (
        next.alertCount > lastCount &&
        Date.now() - countSince >= BOUNCE_QUIET_MS &&
        !prefersReducedMotion()
      ) {
        bounceAlerts(next.collapsed);
      }
      lastCount = next.alertCount;
    },
    dispose() {
      clearTipTimers();
      list.removeEventListener("pointerover", onListPointer);
      list.removeEventListener("pointerleave", onListLeave);
      list.removeEventListener("scroll", onScroll);
      rail.removeEventListener("pointerover", onRailPointer);
      rail.removeEventListener("pointerleave", hideTipSoon);
      rail.removeEventListener("focusin", onRailFocus);
      rail.removeEventListener("focusout", onRailBlur);
      rail.removeEventListener("keydown", onKey);
      resize?.disconnect();
    },
  };
}
