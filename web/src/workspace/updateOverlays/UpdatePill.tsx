// The small notice in the top right corner that a new version waits.
import { BrandMark } from "../../theme/Brand";
import { Icon } from "../../theme/controls/controls";
import "./updateOverlays.css";

export interface UpdatePillProps {
  version: string;
  onView: () => void;
  onDismiss: () => void;
}

export function UpdatePill({ version, onView, onDismiss }: UpdatePillProps) {
  return (
    <div className="zuvo-up-pill" role="status">
      <BrandMark size={20} />
      <span className="zuvo-up-pill-text">Version {version} is ready</span>
      <button type="button" className="zuvo-up-pill-link" onClick={onView}>
        View
      </button>
      <button
        type="button"
        className="zuvo-up-pill-close"
        title="Not now"
        aria-label="Hide this for now"
        onClick={onDismiss}
      >
        <Icon name="close" />
      </button>
    </div>
  );
}
