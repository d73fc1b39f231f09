/** Stands where the set-up wizard for a new factory goes until it lands. */
export interface OnboardingWizardProps {
  displayName: string;
  factoryId: string;
  onDone: () => Promise<void>;
  onSignOut: () => void;
}

export function OnboardingWizard({ displayName, onSignOut }: OnboardingWizardProps) {
  return (
    <main className="zuvo-standin-screen" data-surface="bg" data-testid="onboarding-wizard">
      <h1>{displayName ? `Welcome, ${displayName}` : "Welcome"}</h1>
      <p>Your factory is not set up yet.</p>
      <button type="button" className="zuv-btn zuv-btn-m zuv-btn-secondary" onClick={onSignOut}>
        Sign out
      </button>
    </main>
  );
}
