import { NotificationsSection } from "../alerts/NotificationsSection";
import type { PageProps } from "../workspace/viewModel/types";

/** The Settings screen; its other sections land with their own pages. */
export function SettingsPage({ vm }: PageProps) {
  const na = vm.na;
  return (
    <div className="zuvo-page zuvo-page-scrolls zuvo-settings-page" data-screen="settings">
      {na && <NotificationsSection na={na} />}
    </div>
  );
}
