// The update layer: the pill while an offer waits, the dialog while it is open.
import type { UpdaterState } from "../../updates/useAppUpdater";
import { UpdateDialog } from "./UpdateDialog";
import { UpdatePill } from "./UpdatePill";

export function UpdateOverlays({ updater }: { updater: UpdaterState }) {
  return (
    <>
      {updater.pillVisible && updater.offered && (
        <UpdatePill
          version={updater.offered.version}
          onView={updater.openDialog}
          onDismiss={updater.dismissPill}
        />
      )}
      {updater.dialogOpen && <UpdateDialog updater={updater} />}
    </>
  );
}
