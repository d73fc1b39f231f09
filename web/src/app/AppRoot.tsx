import { useEffect, useRef } from "react";
import { SignInScreen } from "../account/signin/SignInScreen";
import { useAccountBootstrap } from "../account/useAccountBootstrap";
import { adminRedirectPath } from "../account/adminRules";
import { clearErrorLog, logError } from "../runtime/errorLog";
import { clearPerUserCaches } from "../runtime/perUserCaches";
import { useSkin, useThemeMode } from "../theme/useLook";
import { signOutOfApp } from "./signOut";
import { WorkspaceShell } from "./WorkspaceShell";

export function AppRoot() {
  const { theme, toggleTheme } = useThemeMode();
  const { skin } = useSkin(theme);
  const auth = useAccountBootstrap();
  const user = auth.user;
  const previousUid = useRef<string | null>(null);
  const lastLoggedError = useRef<string | null>(null);
  const redirect = user ? adminRedirectPath(user) : null;

  useEffect(() => {
    const uid = user?.uid ?? null;
    if (previousUid.current !== null && previousUid.current !== uid) {
      clearErrorLog();
      clearPerUserCaches();
      lastLoggedError.current = null;
    }
    previousUid.current = uid;
  }, [user?.uid]);

  useEffect(() => {
    if (auth.error && auth.error !== lastLoggedError.current) {
      lastLoggedError.current = auth.error;
      logError("Signing in", auth.error);
    }
  }, [auth.error]);

  useEffect(() => {
    if (redirect) window.location.replace(redirect);
  }, [redirect]);

  const signOut = () => void signOutOfApp().catch(() => {});
  if (user) {
    if (redirect) return null;
    return <WorkspaceShell key={`${user.uid}:${user.factoryId ?? ""}`} user={user} onSignOut={signOut} />;
  }
  if (auth.loading) return null;
  return (
    <SignInScreen
      theme={theme}
      skin={skin}
      onToggleTheme={toggleTheme}
      accountError={auth.error}
      onVerified={auth.recheckSignIn}
      onSignedIn={auth.recheckSignIn}
    />
  );
}
