// Every page of the workspace, in the order their state hooks run. A new screen adds its page here.
import { accountPage } from "../screens/account/accountRegion";
import { alertsPage } from "../screens/alerts/alertsRegion";
import { bestSpeedsPage } from "../screens/floor/bestSpeeds";
import { fleetRegisterPage } from "../screens/floor/fleetRegister";
import { floorPage } from "../screens/floor/floorRegion";
import { machinePage } from "../screens/floor/machine/machineRegion";
import { maintenancePage } from "../screens/maintenance/maintenanceRegion";
import { ordersPage } from "../screens/orders/ordersRegion";
import { insightsPage } from "../screens/performance/insightsRegion";
import { machineHealthPage } from "../screens/performance/machineHealthRegion";
import { shiftBoardPage } from "../screens/performance/shiftBoardRegion";
import { performancePage } from "../screens/performance/performanceRegion";
import { pageList } from "../workspace/viewModel/pages";
import { liveShiftPage } from "../screens/floor/liveShift/liveShiftRegion";
import { shiftDigestPage } from "../screens/floor/shiftDigestRegion";
import { reportsPage } from "../screens/reports/reportsRegion";
import { notificationsPage } from "../screens/settings/notifications/notificationsRegion";
import { settingsPage } from "../screens/settings/settingsRegion";
import { workersPage } from "../screens/workers/workersRegion";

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
  machineHealthPage,
  shiftBoardPage,
  insightsPage,
  performancePage,
);
