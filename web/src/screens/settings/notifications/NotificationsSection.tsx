// Settings › Notifications, drawn only from its model.
import { Icon } from "../../../theme/controls/controls";
import { Switch } from "../../../theme/controls/Switch";
import type {
  LimitChoices,
  NotificationCell,
  NotificationGroupRow,
  NotificationSettingsModel,
  NotificationSubRow,
} from "./notificationSettingsModel";
import "./notificationsSection.css";

function Cell({ cell }: { cell: NotificationCell }) {
  if (cell.type === "text")
    return (
      <div className="zuvo-na-cell" title={cell.tip}>
        <span className="zuvo-na-caption">{cell.caption}</span>
        <span className="zuvo-na-cell-text" style={{ color: cell.ink }}>
          {cell.locked && <Icon name="lock" />} {cell.text}
        </span>
      </div>
    );
  return (
    <div className="zuvo-na-cell">
      <span className="zuvo-na-caption">{cell.caption}</span>
      <Switch
        on={cell.on}
        label={cell.label}
        title={cell.tip}
        track={cell.track}
        knob={cell.knob}
        knobInk={cell.ink}
        opacity={cell.opacity}
        size="narrow"
        toggle={cell.toggle}
      />
    </div>
  );
}

function Limits({ limits }: { limits: LimitChoices }) {
  return (
    <div className="zuvo-na-limits" role="group" aria-label={limits.label}>
      <span className="zuvo-na-caption">{limits.lead}</span>
      {limits.choices.map((choice) => (
        <button
          key={choice.label}
          type="button"
          aria-pressed={choice.marked}
          className={choice.marked ? "zuvo-na-marked" : undefined}
          onClick={choice.choose}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}

function SubRow({ row, columns }: { row: NotificationSubRow; columns: string }) {
  return (
    <div className="zuvo-na-sub" data-kind={row.kind}>
      <div className="zuvo-na-grid" style={{ gridTemplateColumns: columns }}>
        <div className="zuvo-na-what" title={row.tip}>
          <span style={{ color: row.iconInk }}>
            <Icon name={row.icon} />
          </span>
          <div>
            <div className="zuvo-na-label">{row.label}</div>
            <div className="zuvo-na-detail" style={{ color: row.detailInk }}>
              {row.detail}
            </div>
          </div>
        </div>
        {row.cells.map((cell) => (
          <Cell key={cell.caption} cell={cell} />
        ))}
      </div>
      {row.limits && <Limits limits={row.limits} />}
    </div>
  );
}

function GroupRow({ row, columns }: { row: NotificationGroupRow; columns: string }) {
  return (
    <div className="zuvo-na-row" data-group={row.id}>
      <div className="zuvo-na-grid" style={{ gridTemplateColumns: columns }}>
        <div className="zuvo-na-what">
          <span className="zuvo-na-icon" style={{ color: row.ink, background: row.chip }}>
            <Icon name={row.icon} />
          </span>
          <div>
            <div className="zuvo-na-label">{row.label}</div>
            <div className="zuvo-na-detail">{row.detail}</div>
            {row.note && (
              <div className="zuvo-na-note">
                <Icon name="info" /> {row.note}
              </div>
            )}
          </div>
        </div>
        {row.cells.map((cell) => (
          <Cell key={cell.caption} cell={cell} />
        ))}
      </div>
      {row.subRows.map((sub) => (
        <SubRow key={sub.kind} row={sub} columns={columns} />
      ))}
    </div>
  );
}

interface SwitchLineProps {
  icon: string;
  label: string;
  sub: string;
  on: boolean;
  track: string;
  knob: string;
  ink: string;
  toggle: () => void;
}

function SwitchLine(props: SwitchLineProps) {
  return (
    <div className="zuvo-na-line">
      <Icon name={props.icon} />
      <div className="zuvo-na-line-text">
        <div className="zuvo-na-label">{props.label}</div>
        <div className="zuvo-na-detail">{props.sub}</div>
      </div>
      <Switch {...props} knobInk={props.ink} size="narrow" />
    </div>
  );
}

type SwitchName = "desktop" | "onlyHidden" | "quiet" | "quietCritical";

/** A switch of the pop-up block from the model's flat fields. */
function switchOf(na: NotificationSettingsModel, name: SwitchName) {
  const toggle =
    `toggle${name[0].toUpperCase()}${name.slice(1)}` as `toggle${Capitalize<SwitchName>}`;
  return {
    on: na[`${name}On`],
    track: na[`${name}Track`],
    knob: na[`${name}Knob`],
    ink: na[`${name}Ink`],
    toggle: na[toggle],
  };
}

function PopUpBlock({ na }: { na: NotificationSettingsModel }) {
  return (
    <div className="zuvo-native-settings zuvo-na-popups">
      <span className="zuvo-na-caption">POP-UPS ON THIS COMPUTER</span>
      <div className="zuvo-na-preview">
        <div className="zuvo-na-preview-head">
          <span className="zuvo-na-caption">PREVIEW</span>
          <span className="zuvo-na-caption">{na.previewCount}</span>
        </div>
        <div className="zuvo-na-card" key={na.previewCount} style={{ animation: na.previewAnim }}>
          <span
            className="zuvo-na-icon"
            style={{ color: na.previewInk, background: na.previewChip }}
          >
            <Icon name={na.previewIcon} />
          </span>
          <div>
            <div className="zuvo-na-card-app">
              <span>ZUVO CONTROL SYSTEM</span>
              <span>now</span>
            </div>
            <div className="zuvo-na-label">{na.previewTitle}</div>
            <div className="zuvo-na-detail">{na.previewBody}</div>
          </div>
        </div>
        <p className="zuvo-na-preview-note" style={{ color: na.previewNoteInk }}>
          {na.previewNote}
        </p>
      </div>
      <SwitchLine
        icon="notifications"
        label={na.masterLabel}
        sub={na.masterSub}
        {...switchOf(na, "desktop")}
      />
      <div style={{ opacity: na.subOpacity }}>
        <SwitchLine
          icon="visibility_off"
          label="Only when the app is out of sight"
          sub="The window already shows its own alert — this stops you being told twice"
          {...switchOf(na, "onlyHidden")}
        />
        <SwitchLine
          icon="bedtime"
          label="Quiet hours"
          sub={na.quietSummary}
          {...switchOf(na, "quiet")}
        />
        {na.quietOn && (
          <div className="zuvo-na-quiet-times">
            From
            <button type="button" aria-label="Quiet from" onClick={na.pickQuietFrom}>
              <Icon name="schedule" /> {na.quietFromText}
            </button>
            to
            <button type="button" aria-label="Quiet until" onClick={na.pickQuietTo}>
              <Icon name="schedule" /> {na.quietToText}
            </button>
          </div>
        )}
        <SwitchLine
          icon="priority_high"
          label="Still wake me for stopped machines"
          sub="Faults and machines going offline come through the quiet hours anyway"
          {...switchOf(na, "quietCritical")}
        />
        <button type="button" className="zuvo-na-test" onClick={na.sendTest}>
          <Icon name="send" /> Send a test alert
        </button>
      </div>
      <p className="zuvo-na-footnote">{na.footnote}</p>
    </div>
  );
}

/** The Notifications section of Settings; in a browser only the INBOX column. */
export function NotificationsSection({ na }: { na: NotificationSettingsModel }) {
  return (
    <section id="zuvo-stg-alerts" className="zuvo-na" aria-label={na.title}>
      <header className="zuvo-na-head">
        <Icon name="notifications_active" />
        <h2>{na.title}</h2>
        <span
          className="zuvo-na-state"
          data-testid="notifications-state"
          style={{ color: na.stateInk }}
        >
          {na.state}
        </span>
      </header>
      <div className="zuvo-na-legend">
        <p>
          <Icon name="inbox" /> <b>INBOX</b> What the Alerts list keeps. Machines and Rolls are set
          on this computer only. The rest are saved to your account, the same on the website and the
          phone app.
        </p>
        {na.native && (
          <p>
            <Icon name="desktop_windows" /> <b>POP-UP</b> What pops up on this computer&apos;s
            screen. Your other computers and your phone keep their own.
          </p>
        )}
      </div>
      <div className="zuvo-na-rows">
        {na.rows.map((row) => (
          <GroupRow key={row.id} row={row} columns={na.columns} />
        ))}
      </div>
      {na.native && <PopUpBlock na={na} />}
    </section>
  );
}
