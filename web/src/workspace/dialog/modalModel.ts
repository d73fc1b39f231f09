import type { CalendarDay } from "../../history/workspace/recordedDays";
import type { FormView } from "../form/formView";
import type { ModalRequest } from "../useWorkspaceUiState";

export interface ModalTab {
  label: string;
  go: () => void;
  pending: boolean;
}

const noop = () => {};

/** The report set-up's file-options panel: the stem, its change handler and the spreadsheet switch. */
export interface ModalFileOptions {
  stem: string;
  onChange: (stem: string) => void;
  includeXlsx: boolean;
}

/** The workspace modal's frame and body fields; the closed modal is exactly `CLOSED_MODAL`. */
export interface ModalModel {
  display: "none" | "flex";
  kind: string;
  icon: string;
  width: string;
  height: string;
  backdropPadding: string;
  maxWidth: string;
  maxHeight: string;
  historyClass: string;
  title: string;
  sub: string;
  tabs: ModalTab[];
  hasTabs: boolean;
  rangeLine: string;
  countLine: string;
  resetTimeline: () => void;
  isReason: boolean;
  isWorkerPresence: boolean;
  isStandardReason: boolean;
  isRolls: boolean;
  isInspector: boolean;
  isForm: boolean;
  isBestSpeeds: boolean;
  isReportCfg: boolean;
  isWkHistory: boolean;
  isWorkerDay: boolean;
  primary: string;
  primaryLabel: string;
  primaryOpacity: number;
  primaryBusy: boolean;
  primaryIcon: string;
  primarySpin: string;
  submit: () => void;
  note: string;
  formNote: string;
  noteInk: string;
  hasResult: boolean;
  hasGuide: boolean;
  resultRole: string;
  resultIcon: string;
  resultAnim: string;
  rows: readonly unknown[];
  rolls: readonly unknown[];
  samples: readonly unknown[];
  fields: readonly unknown[];
  gridRows: readonly unknown[];
  steps: readonly unknown[];
  ledger: readonly unknown[];
  bars: readonly unknown[];
  vitals: readonly unknown[];
  hasRows: boolean;
  durationHeading: string;
  dayHeader: string;
  setLine: string;
  statusWord: string;
  statusInk: string;
  rssiSpark: string;
  rssiRange: string;
  counter: number | null;
  check: string;
  bsRows: readonly unknown[];
  bsSearch: string;
  bsOnSearch: (query: string) => void;
  bsFill: () => void;
  bsMeta: string;
  bsError: string;
  hasBsError: boolean;
  rpDate: string;
  rpShift: string;
  vsA: string;
  vsB: string;
  machinesLabel: string;
  selectAllMachines: () => void;
  pickMachines: () => void;
  pickDate: () => void;
  pickShift: () => void;
  pickShiftA: () => void;
  pickShiftB: () => void;
  usePreviousShift: () => void;
  generate: () => void;
  windowMessage: string;
  hasWindowMessage: boolean;
  windowNoticeBg: string;
  windowNoticePad: string;
  windowNoticeIconDisplay: "none" | "block";
  generateDisabled: boolean;
  generateOpacity: number;
  reportFileOptions: ModalFileOptions | null;
  saveSetup: () => void;
  saveSetupDisplay: "flex" | "none";
  saveSetupLabel: string;
  toggleXlsx: () => void;
  xlsxOn: boolean;
  xlsxFill: string;
  xlsxTickDisplay: "block" | "none";
  xlsxLabel: string;
  /** A history dialog's records: the key its row selection is kept under, the tab shown, the line without rows. */
  recordScope?: string;
  selectedTab?: string;
  emptyLine?: string;
  recordsPending?: boolean;
  recordsFailed?: boolean;
  recordsError?: string;
  /** The worker history's days, and what is told the sign-in its workspace selects. */
  calendar: readonly CalendarDay[];
  onSelectRecord?: (recordKey: string) => void;
  /** The form body's controls, set for the form kinds. */
  form?: FormView;
}

export const CLOSED_MODAL: Readonly<ModalModel> = Object.freeze({
  display: "none",
  kind: "",
  icon: "info",
  width: "720px",
  height: "auto",
  backdropPadding: "40px",
  maxWidth: "94vw",
  maxHeight: "86vh",
  historyClass: "",
  title: "",
  sub: "",
  tabs: [],
  hasTabs: false,
  rangeLine: "",
  countLine: "",
  resetTimeline: noop,
  isReason: false,
  isWorkerPresence: false,
  isStandardReason: false,
  isRolls: false,
  isInspector: false,
  isForm: false,
  isBestSpeeds: false,
  isReportCfg: false,
  isWkHistory: false,
  isWorkerDay: false,
  primary: "",
  primaryLabel: "",
  primaryOpacity: 1,
  primaryBusy: false,
  primaryIcon: "",
  primarySpin: "none",
  submit: noop,
  note: "",
  formNote: "",
  noteInk: "var(--ink3)",
  hasResult: false,
  hasGuide: true,
  resultRole: "status",
  resultIcon: "",
  resultAnim: "none",
  rows: [],
  rolls: [],
  samples: [],
  fields: [],
  gridRows: [],
  steps: [],
  ledger: [],
  bars: [],
  vitals: [],
  hasRows: false,
  durationHeading: "HOW LONG EACH ONE HELD",
  dayHeader: "",
  setLine: "",
  statusWord: "",
  statusInk: "var(--ink2)",
  rssiSpark: "",
  rssiRange: "",
  counter: null,
  check: "",
  bsRows: [],
  bsSearch: "",
  bsOnSearch: noop,
  bsFill: noop,
  bsMeta: "",
  bsError: "",
  hasBsError: false,
  rpDate: "",
  rpShift: "",
  vsA: "",
  vsB: "",
  machinesLabel: "Select machines…",
  selectAllMachines: noop,
  pickMachines: noop,
  pickDate: noop,
  pickShift: noop,
  pickShiftA: noop,
  pickShiftB: noop,
  usePreviousShift: noop,
  generate: noop,
  windowMessage: "",
  hasWindowMessage: false,
  windowNoticeBg: "transparent",
  windowNoticePad: "0",
  windowNoticeIconDisplay: "none",
  generateDisabled: false,
  generateOpacity: 1,
  reportFileOptions: null,
  saveSetup: noop,
  saveSetupDisplay: "none",
  saveSetupLabel: "",
  toggleXlsx: noop,
  xlsxOn: false,
  xlsxFill: "transparent",
  xlsxTickDisplay: "none",
  xlsxLabel: "",
  calendar: [],
});

export type ModalKind = ModalRequest["kind"];
export type ModalBuilder<D> = (request: ModalRequest, data: D) => Partial<ModalModel>;

export interface RecordsState {
  pending: boolean;
  failed: boolean;
}

export interface ModalPageData<D> {
  /** One builder per body kind, supplied by the Parts that own the bodies. */
  builders: Partial<Record<ModalKind, ModalBuilder<D>>>;
  /** The records behind a history body, when one is open. */
  records?: RecordsState;
  data: D;
}

const HISTORY_KINDS = new Set<ModalKind>(["reason", "rolls", "inspector", "workerHistory"]);
export const RECORDS_ERROR = "Could not load records for this shift";

/** The modal for the request; no request, or a kind nothing can draw, gives the closed modal. */
export function buildModalModel<D>(
  request: ModalRequest | null,
  page: ModalPageData<D>,
): ModalModel {
  if (!request) return { ...CLOSED_MODAL };
  const builder = Object.hasOwn(page.builders, request.kind)
    ? page.builders[request.kind]
    : undefined;
  if (!builder) return { ...CLOSED_MODAL };
  const model: ModalModel = { ...CLOSED_MODAL, display: "flex", ...builder(request, page.data) };
  if (HISTORY_KINDS.has(request.kind)) {
    const failed = page.records?.failed ?? false;
    model.recordsPending = page.records?.pending ?? false;
    model.recordsFailed = failed;
    model.recordsError = failed ? RECORDS_ERROR : "";
  }
  return model;
}

/** History bodies are drawn by the history workspace, never by the modal frame. */
export function isHistoryModal(model: ModalModel): boolean {
  return model.isReason || model.isRolls || model.isInspector || model.isWkHistory;
}
