// What the Orders region is built from, and the actions behind its buttons.
import type { LiveMachine } from "../../fleet/liveMachine";
import type { OrderAssignment } from "../../production/orderAssignments";
import type { OrderRuleDraft, PresetSetting } from "./orderAlerts";
import type { OrderRecord, OrderStatus } from "./orderRecords";
import type { OrderWizardState } from "./orderWizard";
import type { OrdersState } from "./useOrders";
import type { WizardSession } from "./wizardSubmit";

export type OrderTab = OrderStatus;

export type OrderAction = "pause" | "resume" | "finish" | "cancel" | "add" | "edit" | "editSample";

/** The alerts editor's draft of one order. */
export interface AlertsDraft {
  orderId: string;
  presets: Record<string, PresetSetting>;
  rule: OrderRuleDraft;
  error: string | null;
  saving: boolean;
}

export interface OrdersActions {
  onOpen: (id: string | null) => void;
  onAction: (action: OrderAction, order: OrderRecord) => void;
  onRemoveMachine: (order: OrderRecord, nodeId: string) => void;
  onEditPlannedRpm: (order: OrderRecord, nodeId: string, current: number | null) => void;
  onToggleAlerts: (order: OrderRecord) => void;
  onAlertSwitch: (key: string, setting: PresetSetting) => void;
  onAlertRule: (change: Partial<OrderRuleDraft>) => void;
  onSaveAlerts: () => void;
  onDownloadSheet: (order: OrderRecord) => void;
  onFilter: (tab: OrderTab) => void;
  openWizard: (wizard: OrderWizardState) => void;
  setWizard: (change: (w: OrderWizardState) => OrderWizardState) => void;
  submitWizard: (move: boolean) => void;
  closeWizard: () => void;
  pickDueDate: () => void;
  onRefresh: () => void;
}

export interface OrdersViewInputs {
  orders: OrdersState;
  machines: readonly LiveMachine[];
  assignments: ReadonlyMap<string, OrderAssignment>;
  filter: string;
  session: WizardSession;
  alertsDraft: AlertsDraft | null;
  /** The order action running, or "". */
  busyAction: string;
  nowMs: number;
  viewerEmail: string;
  bestRpmText: (nodeId: string) => string;
  actions: OrdersActions;
}
