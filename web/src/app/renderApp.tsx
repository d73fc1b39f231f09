import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppErrorBoundary } from "../runtime/AppErrorBoundary";
import { mountMotionLayer } from "../theme/motion/motionLayer";
import { AppRoot } from "./AppRoot";
import { ROOT_MISSING_TEXT } from "./boot";
import { FirstPaintMark } from "./firstPaintMark";

export function renderApp(doc: Document = document): void {
  const root = doc.getElementById("root");
  if (!root) throw new Error(ROOT_MISSING_TEXT);
  mountMotionLayer(root);
  createRoot(root).render(
    <StrictMode>
      <AppErrorBoundary>
        <AppRoot />
      </AppErrorBoundary>
      <FirstPaintMark />
    </StrictMode>,
  );
}
