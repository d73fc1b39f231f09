import { BrandMark } from "../../theme/Brand";
import { PulseDot } from "../../theme/controls/PulseDot";
import { keyActivate } from "../../theme/motion/keyActivate";
import { WindowButtons } from "../../runtime/WindowButtons";
import type { TitleBarModel } from "./titleBarModel";
import "./nav.css";

function TitleButton({
  label,
  icon,
  onClick,
}: {
  label: string;
  icon: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className="zuvo-title-btn zuvo-chrome-btn dcv-h2"
      title={label}
      aria-label={label}
      onClick={() => onClick()}
    >
      <span className="ms" aria-hidden="true">
        {icon}
      </span>
    </button>
  );
}

/** The 54-pixel bar across the top: brand, the palette opener, the live status, and the window's buttons. */
export function TitleBar({ model }: { model: TitleBarModel }) {
  return (
    <header className="zuvo-titlebar" data-zuvo-drag-region={model.dragRegion ? "" : undefined}>
      <div className="zuvo-title-left">
        <span className="zuvo-title-brand-tile" data-elev="raise" aria-hidden="true">
          <BrandMark size={17} />
        </span>
        <span className="zuvo-title-brand-words">
          <span className="zuvo-title-brand-name">ZUVO</span>
          <span className="zuvo-title-brand-sub">CONTROL SYSTEM</span>
        </span>
      </div>
      <div
        className="zuvo-command dcv-h1"
        role="button"
        tabIndex={0}
        title="Search machines, faults and operators"
        data-elev="in"
        onClick={() => model.openPalette()}
        onKeyDown={keyActivate(model.openPalette)}
      >
        <span className="ms" aria-hidden="true">
          search
        </span>
        <span className="zuvo-command-label">Search machines, faults, operators…</span>
        <kbd className="zuvo-command-key">{model.searchHint}</kbd>
      </div>
      <div className="zuvo-title-right">
        <div className="zuvo-title-status" data-elev="soft">
          <PulseDot
            status={model.linkText}
            className="zuvo-title-status-dot"
            style={{ background: model.linkInk, animation: model.linkPulse }}
          />
          <span
            className="zuvo-title-status-text"
            role="status"
            style={{ color: model.linkTextInk }}
          >
            {model.linkText}
          </span>
          <span className="zuvo-title-clock">{model.clock}</span>
        </div>
        <TitleButton
          label="TV mode — full-screen floor display (F9)"
          icon="tv"
          onClick={model.openTvMode}
        />
        <TitleButton
          label="Switch between light and dark"
          icon={model.themeIcon}
          onClick={model.toggleTheme}
        />
        {model.win.show && <WindowButtons actions={model.win} />}
      </div>
    </header>
  );
}
