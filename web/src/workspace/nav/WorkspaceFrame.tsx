import type { CSSProperties, ReactNode, Ref } from "react";
import { NavRail } from "./NavRail";
import { TitleBar } from "./TitleBar";
import type { RailModel } from "./railModel";
import type { TitleBarModel } from "./titleBarModel";
import "./nav.css";

export interface WorkspaceFrameProps {
  rootRef: Ref<HTMLDivElement>;
  /** The skin's tokens for the current theme, as CSS custom properties. */
  themeVars: Readonly<Record<string, string>>;
  titleBar: TitleBarModel;
  rail: RailModel;
  /** The current page. */
  children?: ReactNode;
  /** Drawn over the frame inside the root: modal, palette, toasts. */
  layers?: ReactNode;
}

/** The frame around every page: title bar on top, rail on the left, the page scrolling beside it. */
export function WorkspaceFrame({
  rootRef,
  themeVars,
  titleBar,
  rail,
  children,
  layers,
}: WorkspaceFrameProps) {
  return (
    <div
      ref={rootRef}
      className="zuvo-workspace"
      data-surface="bg"
      style={themeVars as CSSProperties}
    >
      <TitleBar model={titleBar} />
      <div className="zuvo-workspace-row">
        <NavRail model={rail} />
        <div className="zuvo-workspace-scroll" tabIndex={0} role="region" aria-label="Workspace">
          <div className="zuvo-workspace-canvas">{children}</div>
        </div>
      </div>
      {layers}
    </div>
  );
}
