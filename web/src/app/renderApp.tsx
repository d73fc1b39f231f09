import { lazy, StrictMode, Suspense } from "react";
import { createRoot } from "react-dom/client";
import { AppErrorBoundary } from "../runtime/AppErrorBoundary";
import { withReloadGuard } from "../runtime/lazyScreen";
import { mountMotionLayer } from "../theme/motion/motionLayer";
import { useSkin, useThemeMode } from "../theme/useLook";
import { ROOT_MISSING_TEXT } from "./boot";
import { ConnectingScreen } from "./ConnectingScreen";
import { afterFirstPaint, FirstPaintMark } from "./firstPaintMark";

// The cloud SDK and every screen behind the account check load after the first frame,
// which draws what the app root draws while it checks the sign-in.
const AppRoot = lazy(() =>
  afterFirstPaint()
    .then(() => withReloadGuard(() => import("./AppRoot")))
    .then((m) => ({ default: m.AppRoot })),
);

const reloadPage = () => window.location.reload();

function CheckingSignIn() {
  const { theme } = useThemeMode();
  const { skin } = useSkin(theme);
  return (
    <ConnectingScreen
      theme={theme}
      skin={skin}
      phase="checking"
      floorReady={false}
      onRetry={reloadPage}
    />
  );
}

export function renderApp(doc: Document = document): void {
  const root = doc.getElementById("root");
  if (!root) throw new Error(ROOT_MISSING_TEXT);
  mountMotionLayer(root);
  createRoot(root).render(
    <StrictMode>
      <AppErrorBoundary>
        <Suspense fallback={<CheckingSignIn />}>
          <AppRoot />
        </Suspense>
      </AppErrorBoundary>
      <FirstPaintMark />
    </StrictMode>,
  );
}
