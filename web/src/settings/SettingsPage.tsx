import type { PageProps } from "../workspace/viewModel/types";

/** Until the screen has its own sections: the way into the shift plan. */
export function SettingsPage({ vm }: PageProps) {
  const st = vm.st;
  return (
    <div className="zuvo-page" data-screen="settings" data-testid="settings-page">
      {st && (
        <button
          type="button"
          className="zuv-btn zuv-btn-m zuv-btn-secondary"
          onClick={st.editShiftPlan}
        >
          Edit shift plan
        </button>
      )}
    </div>
  );
}
