import type { CSSProperties } from "react";
import { ModalFrame } from "../dialog/ModalFrame";
import { PAGE_VIEWS } from "../pages";
import { ToastArea } from "../ToastArea";
import type { WorkspaceViewModel } from "../viewModel/types";

/** The workspace drawn from its view model alone; it holds no state. */
export function WorkspaceView({ vm }: { vm: WorkspaceViewModel }) {
  const Page = PAGE_VIEWS[vm.view];
  return (
    <div ref={vm.rootRef} className="zuvo-workspace" data-surface="bg" style={vm.themeVars as CSSProperties}>
      <main className="zuvo-workspace-scroll" aria-label="Workspace">
        {Page ? <Page vm={vm} /> : <div className="zuvo-page-slot" data-screen={vm.view} data-testid="page-slot" />}
      </main>
      <ModalFrame model={vm.modal} onClose={vm.closeModal} />
      <ToastArea toasts={vm.toasts} />
    </div>
  );
}
