// The Maintenance screen in the workspace: it draws the `maint` region of the view model.
import type { PageProps } from "../../workspace/viewModel/types";
import { MaintenanceScreen } from "./MaintenanceScreen";

export function MaintenancePage({ vm }: PageProps) {
  return vm.maint ? <MaintenanceScreen maint={vm.maint} /> : null;
}
