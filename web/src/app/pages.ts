// Every page of the workspace, in the order their state hooks run. A new screen adds its page here.
import { floorPage } from "../floor/floorRegion";
import { maintenancePage } from "../maintenance/maintenanceRegion";
import { pageList } from "../workspace/viewModel/pages";
import { liveShiftPage } from "../workspace/viewModel/liveShiftRegion";

export const PAGES = pageList(floorPage, liveShiftPage, maintenancePage);
