// Every page of the workspace, in the order their state hooks run. A new screen adds its page here.
import { accountPage } from "../workspace/accountPage/accountRegion";
import { alertsPage } from "../workspace/alertsPage/alertsRegion";
import { bestSpeedsPage } from "../floor/bestSpeeds";
import { fleetRegisterPage } from "../floor/fleetRegister";
import { floorPage } from "../floor/floorRegion";
import { machinePage } from "../floor/machine/machineRegion";
import { maintenancePage } from "../maintenance/maintenanceRegion";
import { ordersPage } from "../orders/ordersRegion";
import { pageList } from "../workspace/viewModel/pages";
import { liveShiftPage } from "../workspace/viewModel/liveShiftRegion";
import { shiftDigestPage } from "../workspace/viewModel/shiftDigestRegion";
import { reportsPage } from "../workspace/reportsPage/reportsRegion";
import { notificationsPage } from "../settings/notificationsRegion";
import { settingsPage } from "../settings/settingsRegion";
import { workersPage } from "../workers/workersRegion";

export const PAGES = pageList(
  floorPage,
  liveShiftPage,
  shiftDigestPage,
  machinePage,
  reportsPage,
  bestSpeedsPage,
  fleetRegisterPage,
  maintenancePage,
  ordersPage,
  workersPage,
  accountPage,
  alertsPage,
  notificationsPage,
  settingsPage,
);
