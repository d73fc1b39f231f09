import type { UserProfile } from "../account/userProfile";

/** Stands where the signed-in workspace goes until it lands. */
export function WorkspaceShell({ user, onSignOut }: { user: UserProfile; onSignOut: () => void }) {
  return (
    <main className="zuvo-workspace-placeholder" data-testid="workspace-shell" data-surface="bg">
      <h1>{user.factoryName || "Your factory"}</h1>
      <button type="button" className="zuv-btn zuv-btn-m zuv-btn-secondary" onClick={onSignOut}>
        Sign out
      </button>
    </main>
  );
}
