import type { PanelSetupViews } from "../../../workspace/shell/panelSetup";
import { NewPanelsBadge } from "./NewPanelsBadge";
import { PanelRegistryPanel } from "./PanelRegistryPanel";
import { useSetupPromptController } from "./useSetupPromptController";

export const PANEL_SETUP: PanelSetupViews = {
  useSetupPrompt: useSetupPromptController,
  Badge: NewPanelsBadge,
  Panel: PanelRegistryPanel,
};
