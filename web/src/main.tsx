import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./theme/styles.css";
import { applyStoredLook } from "./theme/look";
import { applyUiScale, readUiScale } from "./workspace/uiScale";
import { mountMotionLayer } from "./theme/motion/motionLayer";
import { AppErrorBoundary } from "./runtime/AppErrorBoundary";
import { AppRoot } from "./app/AppRoot";

// The stored look and zoom go on before React draws anything, so the first frame is already right.
applyStoredLook();
applyUiScale(readUiScale());

const root = document.getElementById("root");
if (root) {
  mountMotionLayer(root);
  createRoot(root).render(
    <StrictMode>
      <AppErrorBoundary>
        <AppRoot />
      </AppErrorBoundary>
    </StrictMode>,
  );
}
