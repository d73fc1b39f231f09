import { createPortal } from "react-dom";
import type { UserProfile } from "../../account/userProfile";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import type { ShiftPlanState } from "../../production/useFactorySettings";
import { ShiftPlanDialog } from "./ShiftPlanDialog";

const EDITING_ROLES = new Set(["owner", "admin"]);

/** The factory's owner and admins change the plan; a staff visit only reads it. */
function mayEditShiftPlan(user: Pick<UserProfile, "role" | "staffSession">): boolean {
  return EDITING_ROLES.has(user.role ?? "") && user.staffSession === undefined;
}

export interface ShiftPlanLayerProps {
  factoryId: string;
  user: UserProfile;
  plan: ShiftPlanState;
  config: FactoryShiftConfig;
  /** The workspace root: the dialog sits in it to keep the skin's tokens. */
  root: HTMLElement | null;
  onClose: () => void;
  onSaved: (message: string) => void;
}

export function ShiftPlanLayer({ plan, config, root, user, ...rest }: ShiftPlanLayerProps) {
  const dialog = (
    <ShiftPlanDialog
      {...rest}
      keepScope={`${user.uid}:${rest.factoryId}`}
      config={plan === "ready" ? config : null}
      unavailable={plan === "unavailable"}
      canEdit={mayEditShiftPlan(user)}
    />
  );
  return root ? createPortal(dialog, root) : dialog;
}
