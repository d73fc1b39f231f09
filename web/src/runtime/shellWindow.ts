import { invoke, isDesktopShell, listen, type Unlisten } from "./shell";

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface Rect {
  position: PhysicalPosition;
  size: PhysicalSize;
}

export interface Monitor extends Rect {
  name: string | null;
  scaleFactor: number;
  workArea?: Rect;
}

/** The current shell window: sizes and positions in physical pixels. */
export interface ShellWindow {
  innerSize(): Promise<PhysicalSize>;
  outerPosition(): Promise<PhysicalPosition>;
  scaleFactor(): Promise<number>;
  isVisible(): Promise<boolean>;
  isMinimized(): Promise<boolean>;
  isMaximized(): Promise<boolean>;
  isFullscreen(): Promise<boolean>;
  currentMonitor(): Promise<Monitor | null>;
  availableMonitors(): Promise<Monitor[]>;
  setSize(size: PhysicalSize): Promise<void>;
  setPosition(position: PhysicalPosition): Promise<void>;
  setFullscreen(fullscreen: boolean): Promise<void>;
  minimize(): Promise<void>;
  maximize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  onResized(handler: (size: PhysicalSize) => void): Promise<Unlisten>;
  onMoved(handler: (position: PhysicalPosition) => void): Promise<Unlisten>;
  onFocusChanged(handler: (focused: boolean) => void): Promise<Unlisten>;
  onCloseRequested(handler: () => void): Promise<Unlisten>;
}

const command = (name: string) => `plugin:window|${name}`;

const bridgeWindow: ShellWindow = {
  innerSize: () => invoke(command("inner_size")),
  outerPosition: () => invoke(command("outer_position")),
  scaleFactor: () => invoke(command("scale_factor")),
  isVisible: () => invoke(command("is_visible")),
  isMinimized: () => invoke(command("is_minimized")),
  isMaximized: () => invoke(command("is_maximized")),
  isFullscreen: () => invoke(command("is_fullscreen")),
  currentMonitor: () => invoke(command("current_monitor")),
  availableMonitors: () => invoke(command("available_monitors")),
  setSize: (size) => invoke(command("set_size"), { width: size.width, height: size.height }),
  setPosition: (position) => invoke(command("set_position"), { x: position.x, y: position.y }),
  setFullscreen: (fullscreen) => invoke(command("set_fullscreen"), { fullscreen }),
  minimize: () => invoke(command("minimize")),
  maximize: () => invoke(command("maximize")),
  toggleMaximize: () => invoke(command("toggle_maximize")),
  close: () => invoke(command("close")),
  onResized: (handler) => listen<PhysicalSize>("window:resized", (e) => handler(e.payload)),
  onMoved: (handler) => listen<PhysicalPosition>("window:moved", (e) => handler(e.payload)),
  onFocusChanged: (handler) =>
    listen<boolean>("window:focus-changed", (e) => handler(e.payload === true)),
  onCloseRequested: (handler) => listen<null>("window:close-requested", () => handler()),
};

/** The current shell window, or none in a plain browser. */
export function currentShellWindow(): ShellWindow | null {
  return isDesktopShell() ? bridgeWindow : null;
}
