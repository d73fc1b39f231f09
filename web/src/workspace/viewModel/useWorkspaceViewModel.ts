import { buildWorkspaceViewModel } from "./buildWorkspaceViewModel";
import type { AnyWorkspacePage } from "./pages";
import type { WorkspaceInputs, WorkspaceViewModel } from "./types";
import { useWorkspaceState } from "./useWorkspaceState";

/** The workspace's state and its view model, for one render of the shell. */
export function useWorkspaceViewModel(
  input: WorkspaceInputs,
  pages: readonly AnyWorkspacePage[],
): WorkspaceViewModel {
  return buildWorkspaceViewModel(useWorkspaceState(input, pages), input, pages);
}
