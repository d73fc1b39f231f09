import { useEffect } from "react";
import type { AccountBootstrapState } from "../account/accountBootstrap";
import type { UserProfile } from "../account/userProfile";
import type { ThemeMode } from "../theme/look";
import type { ResolvedTheme, SkinId } from "../theme/skins";

/** What the app root hands the signed-in workspace; the workspace is keyed by user and factory. */
export interface WorkspaceShellProps {
  user: UserProfile;
  onSignOut: () => void;
  /** Called once the factory settings and the live fleet have both loaded. */
  onFloorReady?: () => void;
  theme?: ResolvedTheme;
  themeMode?: ThemeMode;
  setThemeMode?: (mode: ThemeMode) => void;
  toggleTheme?: () => void;
  skin?: SkinId;
  setSkin?: (skin: SkinId) => void;
  auth?: AccountBootstrapState;
  /** The first-run welcome film is open. */
  tourOpen?: boolean;
  /** The connecting screen still covers the window. */
  connectingOverlay?: boolean;
  onOpenWelcome?: () => void;
}

/** Stands where the signed-in workspace goes until it lands; it has no floor to wait for. */
export function WorkspaceShell({ user, onSignOut, onFloorReady }: WorkspaceShellProps) {
  useEffect(() => {
    onFloorReady?.();
  }, [onFloorReady]);
  return (
    <main className="zuvo-workspace-placeholder" data-testid="workspace-shell" data-surface="bg">
      <h1>{user.factoryName || "Your factory"}</h1>
      <button type="button" className="zuv-btn zuv-btn-m zuv-btn-secondary" onClick={onSignOut}>
        Sign out
      </button>
    </main>
  );
}
