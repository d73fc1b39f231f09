// The machine cards of the Live and Machines screens: every word, colour and action of a card.
import { DEFAULT_LINK_STATE, type LinkState } from "../../fleet/linkState";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { machineDisplayName, machineKey } from "../../fleet/machineIdentity";
import { isConnectedStatus, statusIn, type StatusByKey } from "../../fleet/status";
import { orderBadgeText, type OrderAssignment } from "../../production/orderAssignments";
import { keyedReuse } from "../../workspace/shared/keyedReuse";
import {
  demoWorkerState,
  isSilentAllShift,
  machineStatusWord,
  productLabel,
  rpmText,
  workerLabel,
} from "../../workspace/shared/machineWords";
import {
  cardAsOf,
  cardLinkOf,
  SENSOR_WARNING_TEXT,
  shiftEff,
  shiftFigures,
  type CardFacts,
  type EffFields,
  type ShiftFigures,
  type ShiftFigureInput,
} from "./machineCardFigures";

/** What a press hands to the drag controller: the pointer event and the card it went down on. */
export type CardPress = (key: string, event: PointerEvent, card: HTMLElement) => void;

export interface MachineCardsInput extends ShiftFigureInput {
  selectedKey: string | null;
  statusByKey: StatusByKey;
  links: ReadonlyMap<string, LinkState>;
  pins: ReadonlySet<string>;
  dragKey: string | null;
  orderAssignments: ReadonlyMap<string, Pick<OrderAssignment, "name">>;
  sensorKeys: ReadonlySet<string>;
  select: (key: string) => void;
  press: CardPress;
  togglePin: (nodeId: string) => void;
  rename: (key: string) => void;
}

export interface MachineCardModel extends ShiftFigures {
  key: string;
  name: string;
  product: string;
  hasOrder: boolean;
  order: string;
  orderTitle: string;
  worker: string;
  workerInk: string;
  workerIcon: "badge" | "person_off";
  cardTitle: string;
  accent_glow: string;
  accent_strength: number;
  cardBg: string;
  pinned: boolean;
  pinIcon: "keep" | "keep_off";
  pinInk: string;
  pinOpacity: number;
  pinTitle: string;
  onPin: (event?: { stopPropagation(): void }) => void;
  renameTitle: string;
  onRename: (event?: { stopPropagation(): void }) => void;
  rpm: string;
  rpm_ink: string;
  status: string;
  pillText: string;
  pillTitle: string;
  statusInk: string;
  pill_bg: string;
  dot_anim: string;
  hasSpeedSensorWarning: boolean;
  speedSensorWarning: string;
  rpmLabel: string;
  rpmLabelInk: string;
  opacity: string;
  hatched: boolean;
  linkDetail: string;
  linkTone: LinkState["tone"];
  shadow: string;
  dragGroup: "pinned" | "floor";
  dragging: boolean;
  onPointerDown: (event: PointerEvent, card: HTMLElement) => void;
  onClick: () => void;
}

interface Glow {
  size: string;
  color: string;
  tint: string;
  strength: number;
}

const GLOWS: Readonly<Record<MachineStatus, Glow>> = {
  running: { size: "120px", color: "rgba(16,185,129,.20)", tint: "", strength: 1 },
  roll_complete: { size: "120px", color: "rgba(16,185,129,.20)", tint: "", strength: 1 },
  stopped: { size: "150px", color: "rgba(245,158,11,.30)", tint: "", strength: 1 },
  fault: { size: "150px", color: "rgba(245,158,11,.30)", tint: "", strength: 1 },
  unknown: { size: "140px", color: "rgba(156,163,175,.24)", tint: "", strength: 1 },
  disconnected: { size: "140px", color: "rgba(156,163,175,.24)", tint: "", strength: 1 },
  offline: { size: "150px", color: "rgba(234,179,8,.30)", tint: "", strength: 1 },
};
const FAULT_STOPPED_GLOW: Glow = {
  size: "185px",
  color: "var(--off)",
  tint: "rgba(248,113,113,.07)",
  strength: 0.42,
};
const FAULT_RUNNING_GLOW: Glow = {
  size: GLOWS.stopped.size,
  color: "var(--off)",
  tint: "",
  strength: 0.3,
};
const SURFACE = "linear-gradient(145deg,var(--c1),var(--c2))";

function glowOf(status: MachineStatus, running: boolean, faulted: boolean): Glow {
  if (faulted) return running ? FAULT_RUNNING_GLOW : FAULT_STOPPED_GLOW;
  return GLOWS[status];
}

const swallow = (action: () => void) => (event?: { stopPropagation(): void }) => {
  event?.stopPropagation();
  action();
};

/** Everything one card is drawn from, each a value a tick leaves the same unless the card changes. */
interface CardParts extends CardFacts {
  machine: LiveMachine;
  pinned: boolean;
  sensor: boolean;
  order: string;
  selected: boolean;
  dragging: boolean;
  asOf: string;
  demoActive: boolean;
  demoFor: string;
  demoNote: string;
  eff: EffFields;
  select: MachineCardsInput["select"];
  press: CardPress;
  togglePin: MachineCardsInput["togglePin"];
  rename: MachineCardsInput["rename"];
}

function cardParts(machine: LiveMachine, input: MachineCardsInput): CardParts {
  const key = machineKey(machine);
  const status = statusIn(input.statusByKey, machine, input.nowMs);
  const down = !isConnectedStatus(status);
  const fullLink = input.links.get(key) ?? DEFAULT_LINK_STATE;
  const silent = isSilentAllShift(machine, status, input.shiftStartMs);
  const link = cardLinkOf(fullLink);
  const asOf = cardAsOf(down, fullLink, input.nowMs);
  const demo = demoWorkerState(
    machine.operatorId,
    machine.workerStampId,
    machine.workerSinceMs,
    machine.lastRealWorkerMs,
    input.nowMs,
  );
  // One literal of fixed shape: this runs for every card on every tick.
  return {
    key,
    status,
    down,
    silent,
    link,
    machine,
    pinned: input.pins.has(machine.nodeId),
    sensor: input.sensorKeys.has(key),
    order: input.orderAssignments.get(machine.nodeId)?.name.trim() ?? "",
    selected: input.selectedKey === key,
    dragging: input.dragKey === key,
    asOf,
    demoActive: demo.active,
    demoFor: demo.forLabel,
    demoNote: demo.note,
    eff: shiftEff(machine, { key, status, down, silent, link }, input, asOf),
    select: input.select,
    press: input.press,
    togglePin: input.togglePin,
    rename: input.rename,
  };
}

function workerFields({ machine, link, demoActive, demoFor, demoNote }: CardParts, name: string) {
  const held = machine.heldCard === true;
  const label = workerLabel(machine.operatorId, machine.operatorName);
  if (held) {
    return {
      worker: "—",
      workerInk: "var(--ink3)",
      workerIcon: "badge" as const,
      cardTitle: [name, link.headline].filter(Boolean).join(" · "),
    };
  }
  if (label) {
    return {
      worker: demoFor ? `${label} · ${demoFor}` : label,
      workerInk: demoActive ? "var(--ind)" : "var(--ink2)",
      workerIcon: "badge" as const,
      cardTitle: `${name} · Worker ${label}${demoActive ? `\n${demoNote}` : ""}`,
    };
  }
  return {
    worker: "No worker signed in",
    workerInk: "var(--ink3)",
    workerIcon: "person_off" as const,
    cardTitle: `${name} · No worker signed in`,
  };
}

function pillFields(word: string, faultTexts: readonly string[]) {
  if (faultTexts.length === 0) return { pillText: word, pillTitle: word };
  const more = faultTexts.length > 1 ? ` +${faultTexts.length - 1}` : "";
  return {
    pillText: `${word} · ${faultTexts[0]}${more}`,
    pillTitle: `${word}: ${faultTexts.join(", ")}`,
  };
}

function composeCard(parts: CardParts): MachineCardModel {
  const { machine, key, status, link, pinned, sensor, order } = parts;
  const name = machineDisplayName(machine);
  const { word, meta, faultTexts } = machineStatusWord(machine, status, link);
  const running = status === "running";
  const glow = glowOf(status, running, faultTexts.length > 0);
  return {
    key,
    name,
    product: productLabel(machine),
    hasOrder: order !== "",
    order: orderBadgeText({ name: order }) ?? "",
    orderTitle: order ? `${name} is counting for ${order}` : "",
    ...workerFields(parts, name),
    accent_glow: `radial-gradient(circle ${glow.size} at 100% 0%,${glow.color},transparent 72%)`,
    accent_strength: glow.strength,
    cardBg: glow.tint ? `linear-gradient(${glow.tint},${glow.tint}),${SURFACE}` : SURFACE,
    pinned,
    pinIcon: pinned ? "keep" : "keep_off",
    pinInk: pinned ? "var(--cy)" : "var(--ink3)",
    pinOpacity: pinned ? 1 : 0.45,
    pinTitle: pinned
      ? `Unpin ${name} — it will drop back into the normal order`
      : `Pin ${name} to the top of the grid`,
    onPin: swallow(() => parts.togglePin(machine.nodeId)),
    renameTitle: `Rename ${name} — the new name shows on the phone apps and the website too`,
    onRename: swallow(() => parts.rename(key)),
    rpm: rpmText(machine, status),
    rpm_ink: running ? "var(--ink)" : "var(--ink2)",
    status: word,
    ...pillFields(word, faultTexts),
    statusInk: meta.v,
    pill_bg: meta.bg,
    dot_anim: running ? "zuvoPulse 2.6s ease-in-out infinite" : "none",
    hasSpeedSensorWarning: sensor,
    speedSensorWarning: sensor ? SENSOR_WARNING_TEXT : "",
    rpmLabel: sensor ? "CHECK SENSOR" : "RPM",
    rpmLabelInk: sensor ? "var(--stop)" : "var(--ink3)",
    ...shiftFigures(machine, parts, parts.eff, parts.asOf),
    opacity: parts.down ? ".62" : "1",
    hatched: parts.down,
    linkDetail: link.detail,
    linkTone: link.tone,
    shadow: parts.selected ? "var(--sh-in)" : "var(--sh-raise)",
    dragGroup: pinned ? "pinned" : "floor",
    dragging: parts.dragging,
    onPointerDown: (event, card) => parts.press(key, event, card),
    onClick: () => parts.select(key),
  };
}

export function buildMachineCard(machine: LiveMachine, input: MachineCardsInput): MachineCardModel {
  return composeCard(cardParts(machine, input));
}

/**
 * The cards of a list of machines. A machine whose card would read the same as in the last
 * build (same machine, link words, pins, selection, clock-bound texts) keeps its card object.
 */
export function createMachineCardsBuilder(): (
  machines: readonly LiveMachine[],
  input: MachineCardsInput,
) => MachineCardModel[] {
  const build = keyedReuse(composeCard);
  return (machines, input) => build(machines.map((machine) => cardParts(machine, input)));
}
