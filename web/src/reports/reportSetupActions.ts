// What the report set-up dialog's controls call: the Reports screen binds them, the workspace's
// dialog body only draws them.
import type { MachineStatus } from "../fleet/liveMachine";
import type { ReportCatalogueEntry, ReportSetup } from "./reportCatalogue";

export interface ReportSetupActions {
  openEntry: (entry: ReportCatalogueEntry) => void;
  runSetup: (setup: ReportSetup) => void;
  removeSetup: (id: string) => void;
  selectAllMachines: () => void;
  /** The statuses are the screen's at the moment of the click, for the quick picks. */
  pickMachines: (statusByKey: ReadonlyMap<string, MachineStatus>) => void;
  pickDate: () => void;
  pickShift: () => void;
  pickShiftA: () => void;
  pickShiftB: () => void;
  usePreviousShift: () => void;
  generate: () => void;
  saveSetup: () => void;
  toggleXlsx: () => void;
  setStem: (stem: string) => void;
}
