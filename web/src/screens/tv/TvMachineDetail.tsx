import { useState } from "react";
import { durationText } from "../../fleet/faultIntervals";
import type { ChartReading } from "./shiftSpeedChartModel";
import { ShiftSpeedChart } from "./ShiftSpeedChart";
import { TvGradeRing } from "./TvGradeRing";
import type { TvDetail } from "./tvDetail";
import type { TvTile } from "./tvTiles";

const LEGEND = ["RPM", "Desired", "Fault stop", "Roll waiting", "Not heard"];

const section = (order: number, kind = "") => ({
  className: `tvd-section tvd-enter-${order}${kind && ` ${kind}`}`,
});

export function TvMachineDetail({
  tile,
  detail,
  shiftTitle,
}: {
  tile: TvTile;
  detail: TvDetail;
  shiftTitle: string;
}) {
  const [reading, setReading] = useState<ChartReading | null>(null);
  const running = tile.bucket === "running" && !tile.linkDown;
  const { speed, eff, roll, stops } = detail;
  return (
    <div className="tvd-detail">
      <header {...section(0)}>
        <h2 className="tvd-name">{tile.name}</h2>
        <span className="tv-pill" style={{ color: tile.tone }}>
          <span className="tv-dot" style={{ background: tile.tone }} />
          {tile.word}
        </span>
        {detail.alert && <span className="tvd-alert">{detail.alert}</span>}
        <span className="tvd-meta">
          {detail.meta.map((item) => (
            <span key={item}>{item}</span>
          ))}
        </span>
      </header>
      <section {...section(1)} aria-label="Speed now">
        <h3>Speed now {running && <span className="tvd-live">Live</span>}</h3>
        <p className="tvd-big">
          {speed.text} <small>RPM</small>
        </p>
        <p className="tvd-sub">{speed.sub}</p>
        <span className="tv-bar">
          <span style={{ width: `${speed.ofDesired ?? 0}%`, background: "var(--cy)" }} />
        </span>
        <p className="tvd-facts">
          <span>{`Fastest this shift ${speed.fastest}`}</span>
          <span>{`${speed.ofDesiredText} of desired`}</span>
        </p>
      </section>
      <section {...section(2)} aria-label="Efficiency · this shift">
        <h3>Efficiency · this shift</h3>
        <div className="tvd-ring">
          <TvGradeRing size={200} radius={82} pct={tile.eff} band={tile.effBand} />
          <span style={{ color: tile.effInk }}>{tile.effWord}</span>
          <small>EFFICIENCY</small>
        </div>
        <dl className="tvd-facts">
          <dt>Knitting</dt>
          <dd>{eff.knitting}</dd>
          <dt>Stopped</dt>
          <dd>{eff.stopped}</dd>
          <dt>Not heard</dt>
          <dd>{eff.notHeard}</dd>
        </dl>
        {eff.note && <p className="tvd-note">{eff.note}</p>}
      </section>
      <section {...section(3)} aria-label="This roll">
        <h3>
          This roll <span title={roll.finishTitle}>{roll.finish}</span>
        </h3>
        <p className="tvd-big">{tile.rollWord}</p>
        <span className="tv-bar">
          <span style={{ width: `${tile.rollPct ?? 0}%`, background: "var(--cy)" }} />
        </span>
        <p className="tvd-big-sub">{`${roll.counter} / ${roll.set}`}</p>
        <p className="tvd-note">Counter / Set value</p>
      </section>
      <section {...section(4, "tvd-chart-section")}>
        <h3>{`Speed this shift${shiftTitle}`}</h3>
        {reading ? (
          <p className="tvd-reading">
            {[reading.time, reading.rpm, reading.state, reading.counter, reading.note]
              .filter(Boolean)
              .join(" · ")}
          </p>
        ) : (
          <p className="tvd-legend">
            {LEGEND.map((item) => (
              <span key={item}>{item}</span>
            ))}
          </p>
        )}
        {detail.chart ? (
          <ShiftSpeedChart model={detail.chart} onReading={setReading} />
        ) : (
          <p className="tvd-chart-note">{detail.chartNote}</p>
        )}
      </section>
      <section {...section(5, "tvd-stops")}>
        <h3>
          Faults and stops · this shift <span>{stops.summary}</span>
        </h3>
        {!stops.known ? (
          <p className="tvd-note">Reading this shift&apos;s stops…</p>
        ) : (
          <>
            {stops.onNow.length > 0 && (
              <ul className="tvd-on-now" aria-label="On now">
                {stops.onNow.map((text) => (
                  <li key={text}>{text}</li>
                ))}
              </ul>
            )}
            {stops.reasons.length === 0 ? (
              <p className="tvd-note">No stops this shift.</p>
            ) : (
              <ul className="tvd-reasons">
                {stops.reasons.map((reason) => (
                  <li key={reason.key} className={reason.latched ? "tvd-latched" : ""}>
                    <span>{reason.label}</span>
                    <span className="tv-bar">
                      <span style={{ width: `${reason.share * 100}%`, background: "var(--off)" }} />
                    </span>
                    <span>{`${reason.count}×`}</span>
                    <span>{durationText(reason.totalMs)}</span>
                  </li>
                ))}
              </ul>
            )}
          </>
        )}
      </section>
      <section {...section(6, "tvd-stats")}>
        {detail.stats.map((stat) => (
          <p key={stat.label}>
            <strong>{stat.value}</strong>
            <small>{stat.label}</small>
          </p>
        ))}
      </section>
    </div>
  );
}
