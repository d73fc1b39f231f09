import { NotificationsSection } from "../alerts/NotificationsSection";
import type { PageProps } from "../workspace/viewModel/types";

/** The Settings screen; its other sections land with their own pages. */
export function SettingsPage({ vm }: PageProps) {
  const { na, st } = vm;
  return (
    <div className="zuvo-page zuvo-page-scrolls zuvo-settings-page" data-screen="settings">
      {st && (
        <button
          type="button"
          className="zuv-btn zuv-btn-m zuv-btn-secondary"
          onClick={st.editShiftPlan}
        >
          Edit shift plan
        </button>
      )}
      {na && <NotificationsSection na={na} />}
    </div>
  );
}
