import { useEffect, useState } from "react";
import { AccountApiError } from "../accountApi";
import { Icon } from "../../theme/controls/controls";
import type { UserProfile } from "../userProfile";
import { closeStaffVisit, STAFF_VISIT_LIMIT_MS, watchStaffVisitClose } from "./closeStaffVisit";
import { staffConsoleAddress } from "./staffConsole";
import { loadFactoryStatus, StaffPanel, type FactoryStatus } from "./StaffPanel";
import { ownerName, staffTimeText } from "./staffTexts";
import "./staff.css";

const LIMIT_CHECK_MS = 60_000;

// The first sight of each visit in this page, for a token that names no start; never stored.
const firstSeen = new Map<string, number>();
function firstSeenMs(visitId: string): number {
  if (!firstSeen.has(visitId)) firstSeen.set(visitId, Date.now());
  return firstSeen.get(visitId)!;
}

const visitGone = (error: unknown) =>
  error instanceof AccountApiError && (error.code === "signed_out" || error.status === 401);

/** On screen for the whole visit: who is working as whom, since when, and the way out. */
export function StaffVisitBanner({
  user,
  sinceMs,
  loadStatus = loadFactoryStatus,
}: {
  user: UserProfile;
  /** The visit's claimed start, or 0 when the token names none. */
  sinceMs: number;
  loadStatus?: () => Promise<FactoryStatus>;
}) {
  const visitId = user.staffSession?.visitId ?? "";
  const [shownSince] = useState(() => (sinceMs > 0 ? sinceMs : firstSeenMs(visitId)));
  const [panelOpen, setPanelOpen] = useState(false);
  const [closing, setClosing] = useState(false);
  const [nowMs, setNowMs] = useState(Date.now);

  const close = () => {
    setClosing(true);
    void closeStaffVisit("close");
  };

  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute("data-zuvo-staff-visit", "true");
    const stopWatching = watchStaffVisitClose();
    return () => {
      root.removeAttribute("data-zuvo-staff-visit");
      stopWatching();
    };
  }, []);

  // Only a claimed start is checked here; the server refuses the rest of an old visit.
  useEffect(() => {
    const check = () => {
      const now = Date.now();
      setNowMs(now);
      if (sinceMs > 0 && now - sinceMs > STAFF_VISIT_LIMIT_MS) void closeStaffVisit("close");
    };
    check();
    const timer = setInterval(check, LIMIT_CHECK_MS);
    return () => clearInterval(timer);
  }, [sinceMs]);

  // A reload sent the close beacon: a tab still signed in to a closed visit ends it here too.
  useEffect(() => {
    loadStatus().catch((error: unknown) => {
      if (visitGone(error)) void closeStaffVisit("close");
    });
  }, [loadStatus]);

  const factory = user.factoryName || user.factoryId || "this factory";
  const owner = ownerName(user);
  return (
    <>
      <div className="zuvo-staff-banner" role="status" aria-label="Zuvo staff visit">
        <span className="zuvo-staff-badge">ZUVO STAFF</span>
        <span className="zuvo-staff-who">{`Zuvo staff — working as ${factory}`}</span>
        <span className="zuvo-staff-since">
          {`since ${staffTimeText(shownSince)} · ends when you close this tab`}
        </span>
        <button
          type="button"
          className="zuv-btn zuv-btn-s zuv-btn-secondary"
          aria-pressed={panelOpen}
          onClick={() => setPanelOpen((open) => !open)}
        >
          <Icon name="tune" />
          Staff panel
        </button>
        <button
          type="button"
          className="zuv-btn zuv-btn-s zuv-btn-primary"
          disabled={closing}
          onClick={close}
        >
          <Icon name="close" />
          Close
        </button>
      </div>
      {panelOpen ? (
        <StaffPanel
          names={{ factory, owner, ownerEmail: user.email ?? "", ownerUid: user.uid }}
          consoleAddress={staffConsoleAddress()}
          nowMs={nowMs}
          onClose={() => setPanelOpen(false)}
          load={loadStatus}
        />
      ) : null}
    </>
  );
}
