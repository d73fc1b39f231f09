import { ModalFrame } from "../dialog/ModalFrame";
import { WorkspaceFrame } from "../nav/WorkspaceFrame";
import { PAGE_VIEWS } from "../pages";
import { ToastArea } from "../ToastArea";
import type { WorkspaceViewModel } from "../viewModel/types";

/** The workspace drawn from its view model alone; it holds no state. */
export function WorkspaceView({ vm }: { vm: WorkspaceViewModel }) {
  const Page = PAGE_VIEWS[vm.view];
  return (
    <WorkspaceFrame
      rootRef={vm.rootRef}
      themeVars={vm.themeVars}
      titleBar={vm.titleBar}
      rail={vm.rail}
      layers={
        <>
          <ModalFrame model={vm.modal} onClose={vm.closeModal} />
          <ToastArea toasts={vm.toasts} />
        </>
      }
    >
      {Page ? <Page vm={vm} /> : <div className="zuvo-page-slot" data-screen={vm.view} data-testid="page-slot" />}
    </WorkspaceFrame>
  );
}
