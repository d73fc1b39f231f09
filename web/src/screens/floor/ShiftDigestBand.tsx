import type { ShiftDigest } from "../../production/shiftDigest";
import "./shiftDigest.css";

/** A machine's line in a card: its name, maybe a bar, its figure; it opens the machine. */
function MachineRow({
  name,
  hint,
  go,
  value,
  valueInk,
  bar,
  icon,
}: {
  name: string;
  hint: string;
  go: () => void;
  value: string;
  valueInk?: string;
  bar?: { w: string; fill: string };
  icon?: { name: string; ink: string };
}) {
  return (
    <button type="button" className="zuvo-digest-row" title={hint} onClick={go}>
      {icon && (
        <span className="ms" aria-hidden="true" style={{ color: icon.ink }}>
          {icon.name}
        </span>
      )}
      <span className="zuvo-digest-row-name">{name}</span>
      {bar && (
        <span className="zuvo-digest-row-bar">
          <span style={{ width: bar.w, background: bar.fill }} />
        </span>
      )}
      <span className="zuvo-digest-row-value" style={valueInk ? { color: valueInk } : undefined}>
        {value}
      </span>
    </button>
  );
}

function LostTime({ loss }: { loss: ShiftDigest["loss"] }) {
  return (
    <section className="zuvo-digest-card" aria-label="Lost time">
      <div className="zuvo-digest-caption">LOST TIME</div>
      {loss.empty ? (
        <p className="zuvo-digest-empty">{loss.empty}</p>
      ) : (
        <>
          <div className="zuvo-digest-headline">{loss.headline}</div>
          {loss.sub && <div className="zuvo-digest-sub">{loss.sub}</div>}
          <div className="zuvo-digest-split">
            {loss.split.map((part) => (
              <span
                key={part.label}
                title={part.hint}
                style={{ width: part.w, background: part.fill }}
              />
            ))}
          </div>
          {loss.rows.map((row) => (
            <MachineRow
              key={row.name}
              name={row.name}
              hint={row.hint}
              go={row.go}
              value={row.lost}
              bar={{ w: row.w, fill: row.fill }}
              icon={{ name: row.icon, ink: row.ink }}
            />
          ))}
          {loss.more && <div className="zuvo-digest-sub">{loss.more}</div>}
        </>
      )}
      {loss.hasSlow && <p className="zuvo-digest-note">{loss.slowNote}</p>}
    </section>
  );
}

function Pace({ pace }: { pace: ShiftDigest["notNormal"] }) {
  return (
    <section className="zuvo-digest-card" aria-label="Pace against normal">
      <div className="zuvo-digest-caption">PACE AGAINST NORMAL</div>
      <div className="zuvo-digest-headline" style={{ color: pace.floorInk }} title={pace.floorHint}>
        {pace.deltaText}
      </div>
      <div className="zuvo-digest-sub" data-testid="digest-floor-line">
        {pace.floorLine}
      </div>
      <div className="zuvo-digest-swarm" title={pace.swarmHint}>
        {pace.dots.map((dot) => (
          <button
            key={dot.key}
            type="button"
            className="zuvo-digest-dot"
            aria-label={dot.hint}
            title={dot.hint}
            style={{ background: dot.ink, boxShadow: dot.shadow }}
            onClick={dot.go}
          />
        ))}
      </div>
      <div className="zuvo-digest-sub">{pace.swarmNote}</div>
      {pace.outliers.map((row) => (
        <MachineRow
          key={row.name}
          name={row.name}
          hint={row.hint}
          go={row.go}
          value={row.value}
          bar={{ w: row.w, fill: "var(--off)" }}
        />
      ))}
      {pace.moreOutliers && <div className="zuvo-digest-sub">{pace.moreOutliers}</div>}
      {pace.outlierEmpty && <p className="zuvo-digest-note">{pace.outlierEmpty}</p>}
    </section>
  );
}

function Measured({ trust }: { trust: ShiftDigest["trust"] }) {
  return (
    <section className="zuvo-digest-card" aria-label="How much is measured" title={trust.hint}>
      <div className="zuvo-digest-caption">HOW MUCH IS MEASURED</div>
      <div className="zuvo-digest-measured">
        <svg viewBox="0 0 60 60" width="60" height="60" aria-hidden="true">
          <circle cx="30" cy="30" r="26" fill="none" stroke="var(--line)" strokeWidth="6" />
          <circle
            cx="30"
            cy="30"
            r="26"
            fill="none"
            stroke={trust.ink}
            strokeWidth="6"
            strokeDasharray={trust.dash}
            strokeLinecap={trust.cap}
            transform="rotate(-90 30 30)"
          />
        </svg>
        <div>
          <div className="zuvo-digest-headline" style={{ color: trust.ink }}>
            {trust.value}
          </div>
          <div className="zuvo-digest-sub">{trust.sub}</div>
        </div>
      </div>
      {trust.gaps.map((gap) => (
        <MachineRow
          key={gap.name}
          name={gap.name}
          hint={gap.hint}
          go={gap.go}
          value={gap.value}
          valueInk={gap.ink}
        />
      ))}
      {trust.more && <div className="zuvo-digest-sub">{trust.more}</div>}
      {trust.clean && <p className="zuvo-digest-note">{trust.clean}</p>}
    </section>
  );
}

/** The running shift in three cards and a few sentences, on the Live screen. */
export function ShiftDigestBand({ digest }: { digest: ShiftDigest }) {
  return (
    <div className="zuvo-digest" data-testid="shift-digest">
      <div className="zuvo-digest-cards">
        <LostTime loss={digest.loss} />
        <Pace pace={digest.notNormal} />
        <Measured trust={digest.trust} />
      </div>
      <section className="zuvo-digest-lines" aria-label="This shift">
        <div className="zuvo-digest-caption">THIS SHIFT</div>
        {digest.digest.hasLines ? (
          <ul>
            {digest.digest.lines.map((line, i) => (
              <li key={i} style={line.ink ? { color: line.ink } : undefined} title={line.hint}>
                {line.go ? (
                  <button type="button" className="zuvo-digest-line" onClick={line.go}>
                    {line.text}
                  </button>
                ) : (
                  line.text
                )}
              </li>
            ))}
          </ul>
        ) : (
          <p className="zuvo-digest-empty">{digest.digest.empty}</p>
        )}
        {digest.digest.note && <p className="zuvo-digest-note">{digest.digest.note}</p>}
      </section>
    </div>
  );
}
