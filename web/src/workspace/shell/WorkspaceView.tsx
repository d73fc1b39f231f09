import { ModalFrame } from "../dialog/ModalFrame";
import { ReportSetupBody, ReportSetupFooter } from "../dialog/reportSetup/ReportSetupBody";
import { CommandPalette } from "../palette/CommandPalette";
import { WorkspaceFrame } from "../nav/WorkspaceFrame";
import { ToastArea } from "../ToastArea";
import { pageViewOf, type AnyWorkspacePage } from "../viewModel/pages";
import type { WorkspaceViewModel } from "../viewModel/types";

/** A screen not in the workspace yet. */
function EmptyPageSlot({ vm }: { vm: WorkspaceViewModel }) {
  return (
    <div className="zuvo-page zuvo-page-slot" data-screen={vm.view} data-testid="page-slot">
      <p className="zuvo-page-slot-note">This screen is not available in this version yet.</p>
    </div>
  );
}

/** The workspace drawn from its view model alone; it holds no state. */
export function WorkspaceView({
  vm,
  pages,
}: {
  vm: WorkspaceViewModel;
  pages: readonly AnyWorkspacePage[];
}) {
  const Page = pageViewOf(pages, vm.view);
  return (
    <WorkspaceFrame
      rootRef={vm.rootRef}
      themeVars={vm.themeVars}
      titleBar={vm.titleBar}
      rail={vm.rail}
      layers={
        <>
          <ModalFrame
            model={vm.modal}
            onClose={vm.closeModal}
            footer={vm.modal.isReportCfg && <ReportSetupFooter model={vm.modal} />}
          >
            {vm.modal.isReportCfg && <ReportSetupBody model={vm.modal} />}
          </ModalFrame>
          <CommandPalette palette={vm.palette} controls={vm} />
          <ToastArea toasts={vm.toasts} />
        </>
      }
    >
      {Page ? <Page vm={vm} /> : <EmptyPageSlot vm={vm} />}
    </WorkspaceFrame>
  );
}
