import { useCallback, useEffect, useRef, useState } from "react";
import { SignInScreen } from "../account/signin/SignInScreen";
import { isSignedIn, rememberVerifiedEmail, verifiedEmailOfCurrentUser } from "../account/signIn";
import { useAccountBootstrap } from "../account/useAccountBootstrap";
import type { UserProfile } from "../account/userProfile";
import { adminRedirectPath } from "../account/adminRules";
import { clearErrorLog, logError } from "../runtime/errorLog";
import { sendFleetSummary } from "../runtime/fleetSummary";
import { lazyScreen } from "../runtime/lazyScreen";
import { clearPerUserCaches } from "../runtime/perUserCaches";
import { isDesktopShell } from "../runtime/shell";
import { useSkin, useThemeMode } from "../theme/useLook";
import { ConnectingScreen } from "./ConnectingScreen";
import { FLOOR_READY_FALLBACK_MS } from "./connecting";
import { rootRoute, shellKeyOf } from "./rootRoute";
import { signOutOfApp } from "../account/signOut";
import { MustChangePasswordScreen } from "../account/security/MustChangePasswordScreen";
import { clearHistoryCaches } from "../history/machineHistoryCache";
import { markWelcomeTourSeen } from "./standIns";
import { closeStaffVisit } from "../account/staff/closeStaffVisit";
import { StaffCodeOverlay } from "../account/staff/StaffCodeOverlay";
import { StaffVisitBanner } from "../account/staff/StaffVisitBanner";

const OnboardingWizard = lazyScreen(() =>
  import("../screens/onboarding/OnboardingWizard").then((m) => m.OnboardingWizard),
);
// The first paint (sign-in, connecting) needs none of the workspace's code.
const WorkspaceShell = lazyScreen(() => import("./WorkspaceShell").then((m) => m.WorkspaceShell));
const FirstRunWelcome = lazyScreen(() =>
  import("./FirstRunWelcome").then((m) => m.FirstRunWelcome),
);

/**
 * A sign-out during a staff visit closes the visit, so the server is told before the tab signs
 * out; otherwise the visit would stay open there.
 */
const signOutOf = (user: UserProfile | null) => () =>
  void (user?.staffSession ? closeStaffVisit("close") : signOutOfApp()).catch(() => {});

/** A signed-in browser tab leaves the sign-in address for the app's own. */
function leaveLoginAddress(): void {
  if (isDesktopShell() || window.location.pathname !== "/login") return;
  window.history.replaceState(
    window.history.state,
    "",
    `/app${window.location.search}${window.location.hash}`,
  );
}

function useUserChangeClearing(uid: string | null, forgetLoggedError: () => void): void {
  const previousUid = useRef<string | null>(null);
  useEffect(() => {
    if (previousUid.current !== null && previousUid.current !== uid) {
      clearErrorLog();
      clearPerUserCaches();
      clearHistoryCaches();
      void sendFleetSummary("");
      forgetLoggedError();
    }
    previousUid.current = uid;
  }, [uid, forgetLoggedError]);
}

export function AppRoot() {
  const { theme, mode, setMode, toggleTheme } = useThemeMode();
  const { skin, setSkin } = useSkin(theme);
  const auth = useAccountBootstrap();
  const user = auth.user;
  const signOut = signOutOf(user);
  const [floorReady, setFloorReady] = useState(false);
  const [welcomeOpen, setWelcomeOpen] = useState(false);
  const [dismissed, setDismissed] = useState(false);
  const lastLoggedError = useRef<string | null>(null);

  // A new user or factory brings the connecting screen back in this very render.
  const shellKey = shellKeyOf(user);
  const [readyKey, setReadyKey] = useState(shellKey);
  if (readyKey !== shellKey) {
    setReadyKey(shellKey);
    setFloorReady(false);
  }

  const redirect = user ? adminRedirectPath(user) : null;
  const route = rootRoute({ user, loading: auth.loading, redirect, floorReady, dismissed });
  const hasUser = user !== null;

  const forgetLoggedError = useCallback(() => {
    lastLoggedError.current = null;
  }, []);
  useUserChangeClearing(user?.uid ?? null, forgetLoggedError);

  useEffect(() => {
    if (auth.error && auth.error !== lastLoggedError.current) {
      lastLoggedError.current = auth.error;
      logError("Signing in", auth.error);
    }
  }, [auth.error]);

  useEffect(() => {
    if (redirect) window.location.replace(redirect);
  }, [redirect]);

  useEffect(() => {
    if (hasUser) leaveLoginAddress();
  }, [hasUser]);

  useEffect(() => {
    if (!hasUser || floorReady) return;
    const timer = setTimeout(() => setFloorReady(true), FLOOR_READY_FALLBACK_MS);
    return () => clearTimeout(timer);
  }, [hasUser, floorReady]);

  useEffect(() => {
    if (route.stillConnecting) setDismissed(false);
  }, [route.stillConnecting]);

  const onFloorReady = useCallback(() => setFloorReady(true), []);
  const openWelcome = useCallback(() => setWelcomeOpen(true), []);
  const onConnectingDone = useCallback(() => setDismissed(true), []);

  const signOutWhileConnecting = () => {
    if (!user) {
      const email = verifiedEmailOfCurrentUser();
      if (email) rememberVerifiedEmail(email);
    }
    signOut();
  };

  const main = () => {
    switch (route.main) {
      case "must-change-password":
        return (
          user && (
            <MustChangePasswordScreen
              user={user}
              onUnlocked={auth.recheckSignIn}
              onSignOut={signOut}
            />
          )
        );
      case "onboarding":
        return (
          user && (
            <OnboardingWizard
              key={user.uid}
              theme={theme}
              skin={skin}
              displayName={user.displayName ?? ""}
              factoryId={user.factoryId}
              onDone={auth.reloadAccount}
              onSignOut={signOut}
            />
          )
        );
      case "workspace":
        return (
          user && (
            <WorkspaceShell
              key={shellKey}
              user={user}
              onSignOut={signOut}
              onFloorReady={onFloorReady}
              theme={theme}
              themeMode={mode}
              setThemeMode={setMode}
              toggleTheme={toggleTheme}
              skin={skin}
              setSkin={setSkin}
              auth={auth}
              tourOpen={welcomeOpen}
              connectingOverlay={route.connectingOverlay}
              onOpenWelcome={openWelcome}
            />
          )
        );
      case "sign-in":
        return (
          <SignInScreen
            theme={theme}
            skin={skin}
            onToggleTheme={toggleTheme}
            accountError={auth.error}
            onVerified={auth.recheckSignIn}
            onSignedIn={auth.recheckSignIn}
            onShowTour={openWelcome}
          />
        );
      default:
        return null;
    }
  };

  const staffSession = user?.staffSession;
  return (
    <>
      {staffSession ? (
        <StaffVisitBanner key={staffSession.visitId} user={user} sinceMs={staffSession.sinceMs} />
      ) : null}
      <StaffCodeOverlay />
      {main()}
      {route.connectingOverlay && !welcomeOpen ? (
        <ConnectingScreen
          theme={theme}
          skin={skin}
          phase={auth.phase}
          floorReady={floorReady}
          onDone={route.stillConnecting ? undefined : onConnectingDone}
          onRetry={() => window.location.reload()}
          onSignOut={user || isSignedIn() ? signOutWhileConnecting : undefined}
        />
      ) : null}
      {welcomeOpen ? (
        <FirstRunWelcome
          onDone={() => {
            markWelcomeTourSeen();
            setWelcomeOpen(false);
          }}
        />
      ) : null}
    </>
  );
}
