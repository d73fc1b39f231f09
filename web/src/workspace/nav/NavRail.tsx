import type { CSSProperties } from "react";
import { keyActivate } from "../../theme/motion/keyActivate";
import type { NavItem, RailModel } from "./railModel";
import "./nav.css";

function RailRow({ item }: { item: NavItem }) {
  return (
    <div
      className="zuvo-rail-row"
      role="button"
      tabIndex={0}
      data-rail-row={item.key}
      data-rail-tip={item.label}
      data-rail-keys={item.keys || undefined}
      aria-current={item.current || undefined}
      aria-label={item.aria}
      onClick={() => item.go()}
      onKeyDown={keyActivate(item.go)}
    >
      <span className="ms zuvo-rail-icon" aria-hidden="true">
        {item.icon}
      </span>
      <span className="zuvo-rail-label">{item.label}</span>
      {item.badge !== false && (
        <>
          {/* The space keeps the badge's figure a word of its own in the row's visible text. */}{" "}
          <span className="zuvo-rail-badge" aria-hidden="true">
            {item.badge}
          </span>
          <span className="zuvo-rail-dot" aria-hidden="true" />
        </>
      )}
    </div>
  );
}

function RailGroup({ heading, items }: { heading?: string; items: readonly NavItem[] }) {
  return (
    <div className="zuvo-rail-group" role={heading ? "group" : undefined} aria-label={heading}>
      {heading && (
        <div className="zuvo-rail-section" aria-hidden="true">
          <span className="zuvo-rail-section-text">{heading}</span>
        </div>
      )}
      {items.map((item) => (
        <RailRow key={item.key} item={item} />
      ))}
    </div>
  );
}

/** The rail zone: the collapse handle, the rail of screens with its foot, and the tooltip the controller fills. */
export function NavRail({ model }: { model: RailModel }) {
  const { nav, me, build } = model;
  return (
    <div
      className="zuvo-rail-zone"
      data-rail={nav.railState}
      style={{ "--rail-w": nav.w } as CSSProperties}
    >
      <nav className="zuvo-rail" aria-label="Screens" data-rail={nav.railState} data-surface="grad">
        <div className="zuvo-rail-nav">
          <div className="zuvo-rail-pill" aria-hidden="true">
            <div className="zuvo-rail-pill-body" />
          </div>
          <div className="zuvo-rail-hover" aria-hidden="true" />
          <RailGroup items={model.navMonitor} />
          <RailGroup heading="FACTORY" items={model.navManage} />
          <RailGroup heading="INSIGHTS" items={model.navAnalyse} />
          {model.hasNavMorning && <RailGroup items={model.navMorning} />}
          {model.hasNavPlus && <RailGroup heading="ZUVO+ · NEW" items={model.navPlus} />}
          <div className="zuvo-rail-foot">
            {model.navFoot.map((item) => (
              <RailRow key={item.key} item={item} />
            ))}
            <div
              className="zuvo-rail-card zuvo-rail-card-user"
              role="button"
              tabIndex={0}
              data-rail-tip="Your account"
              data-rail-sub={me.name}
              aria-current={me.current || undefined}
              aria-label={`${me.name}, ${me.role}. ${me.hint}`}
              title={nav.collapsed ? undefined : me.hint}
              onClick={() => me.go()}
              onKeyDown={keyActivate(me.go)}
            >
              {/* Drawn from the attribute so that the initials stay out of the card's text,
                  which the label must start from. */}
              <span className="zuvo-rail-avatar" aria-hidden="true" data-initials={me.initials} />{" "}
              <span className="zuvo-rail-card-text">
                <span className="zuvo-rail-card-name">{me.name}</span>{" "}
                <span className="zuvo-rail-card-role">{me.role}</span>
              </span>
              <span className="ms zuvo-rail-card-chevron" aria-hidden="true">
                chevron_right
              </span>
            </div>
            <div
              className="zuvo-rail-version"
              role="button"
              tabIndex={0}
              data-rail-tip="About and keyboard shortcuts"
              aria-label={`ZCS ${build.version}. ${build.versionTip}`}
              onClick={() => build.about()}
              onKeyDown={keyActivate(build.about)}
            >
              <span className="zuvo-rail-version-name">ZCS</span>{" "}
              <span className="zuvo-rail-version-number">{build.version}</span>
            </div>
          </div>
        </div>
      </nav>
      <button
        type="button"
        className="zuvo-rail-handle"
        data-rail={nav.railState}
        title={nav.hint}
        aria-label={nav.hint}
        aria-expanded={!nav.collapsed}
        onClick={() => nav.toggle()}
      >
        <span className="ms" aria-hidden="true">
          {nav.collapsed ? "chevron_right" : "chevron_left"}
        </span>
      </button>
      <div className="zuvo-rail-tip" role="tooltip" aria-hidden="true" />
    </div>
  );
}
