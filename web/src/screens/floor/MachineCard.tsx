import { memo, type CSSProperties } from "react";
import { seenAt, type SeenClock } from "./machineCardFigures";
import type { MachineCardModel } from "./machineCards";
import { useScreenNow } from "../../workspace/shared/screenNow";
import { PulseDot } from "../../theme/controls/PulseDot";
import "./machineCard.css";

function Bar({
  width,
  fill,
  hatched,
  loading,
  label,
  title,
}: {
  width: string;
  fill: string;
  hatched?: boolean;
  loading?: boolean;
  label: string;
  title: string;
}) {
  if (loading) return <span className="zuvo-card-bar zuvo-skel" aria-label={`${label} loading`} />;
  return (
    <span className={hatched ? "zuvo-card-bar zuvo-hatch" : "zuvo-card-bar"} title={title}>
      <span className="zuvo-card-bar-fill" style={{ width, background: fill }} />
    </span>
  );
}

/** The last-seen figure follows the screen clock by itself; the card around it is not redrawn. */
const SeenFigure = memo(function SeenFigure({ seen }: { seen: SeenClock }) {
  const figure = seenAt(seen, useScreenNow());
  return (
    <div title={figure.seenTitle}>
      <dt className="zuvo-card-label">{figure.seenLabel}</dt>
      <dd style={{ color: figure.seen_ink }}>{figure.seen}</dd>
    </div>
  );
});

/** One machine card; it draws its model and nothing else. */
export const MachineCard = memo(function MachineCard({ card }: { card: MachineCardModel }) {
  const style = {
    background: card.cardBg,
    boxShadow: card.shadow,
    opacity: card.opacity,
    "--zuvo-card-glow": card.accent_glow,
    "--zuvo-card-glow-strength": card.accent_strength,
  } as CSSProperties;
  return (
    <article
      className="zuvo-machine-card"
      data-elev="raise"
      data-drag-key={card.key}
      data-drag-group={card.dragGroup}
      data-dragging={card.dragging || undefined}
      data-hatched={card.hatched || undefined}
      title={card.cardTitle}
      style={style}
      tabIndex={0}
      aria-label={`${card.name}, ${card.status}`}
      onClick={card.onClick}
      onKeyDown={(event) => {
        if (event.target === event.currentTarget && (event.key === "Enter" || event.key === " ")) {
          event.preventDefault();
          card.onClick();
        }
      }}
      onPointerDown={(event) => card.onPointerDown(event.nativeEvent, event.currentTarget)}
    >
      <header className="zuvo-card-head">
        <span className="zuvo-card-name">{card.name}</span>
        {card.hasSpeedSensorWarning && (
          <span
            className="ms zuvo-card-sensor"
            title={card.speedSensorWarning}
            aria-label={card.speedSensorWarning}
          >
            sensors
          </span>
        )}
        <button
          type="button"
          className="zuvo-card-icon"
          title={card.renameTitle}
          aria-label={card.renameTitle}
          onClick={card.onRename}
        >
          <span className="ms" aria-hidden="true">
            edit
          </span>
        </button>
        <button
          type="button"
          className="zuvo-card-icon"
          title={card.pinTitle}
          aria-label={card.pinTitle}
          aria-pressed={card.pinned}
          onClick={card.onPin}
          style={{ color: card.pinInk, opacity: card.pinOpacity }}
        >
          <span className="ms" aria-hidden="true">
            {card.pinIcon}
          </span>
        </button>
      </header>
      <span
        className="zuvo-card-pill"
        title={card.pillTitle}
        style={{ color: card.statusInk, background: card.pill_bg }}
      >
        <PulseDot
          status={card.pillText}
          className="zuvo-card-dot"
          style={{ background: card.statusInk, animation: card.dot_anim }}
        />
        {card.pillText}
      </span>
      <div className="zuvo-card-rpm">
        <span className="zuvo-card-rpm-value" style={{ color: card.rpm_ink }}>
          {card.rpm}
        </span>
        <span
          className="zuvo-card-label"
          style={{ color: card.rpmLabelInk }}
          title={card.speedSensorWarning || undefined}
        >
          {card.rpmLabel}
        </span>
      </div>
      <dl className="zuvo-card-figures" title={card.countsTitle}>
        <div>
          <dt className="zuvo-card-label">COUNTER</dt>
          <dd>{card.counter}</dd>
        </div>
        <div>
          <dt className="zuvo-card-label">SET VALUE</dt>
          <dd>{card.set}</dd>
        </div>
        <SeenFigure seen={card.seenClock} />
      </dl>
      <div className="zuvo-card-meter" title={card.effTitle}>
        <span className="zuvo-card-label">EFF.</span>
        <Bar
          width={card.eff_w}
          fill={card.eff_fill}
          hatched={card.eff === "—" && !card.effLoading}
          loading={card.effLoading}
          label="EFF."
          title={card.effTitle}
        />
        <span className="zuvo-card-meter-value" style={{ color: card.eff_ink }}>
          {card.effLoading ? "" : card.eff}
        </span>
      </div>
      <div className="zuvo-card-meter" title={card.rollTitle}>
        <span className="zuvo-card-label">ROLL</span>
        <Bar
          width={card.roll_w}
          fill="linear-gradient(90deg,var(--cy),var(--ind))"
          label="ROLL"
          title={card.rollTitle}
        />
        <span className="zuvo-card-meter-value">{card.roll}</span>
      </div>
      <footer className="zuvo-card-foot">
        <span className="zuvo-card-worker" style={{ color: card.workerInk }}>
          <span className="ms" aria-hidden="true">
            {card.workerIcon}
          </span>
          {card.worker}
        </span>
        {card.hasOrder && (
          <span className="zuvo-card-order" title={card.orderTitle}>
            {card.order}
          </span>
        )}
        <span className="zuvo-card-product">{card.product}</span>
      </footer>
    </article>
  );
});
