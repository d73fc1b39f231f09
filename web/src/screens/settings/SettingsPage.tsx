// The Settings screen, drawn from its region and the notifications region; it keeps no state.
import type { ReactNode } from "react";
import { Icon } from "../../theme/controls/controls";
import { Switch } from "../../theme/controls/Switch";
import { NotificationsSection } from "./notifications/NotificationsSection";
import { SKIN_SLOT_ID } from "../../theme/SkinChooser";
import type { PageProps } from "../../workspace/viewModel/types";
import type {
  ChoiceLook,
  CopyControl,
  GatewayRow,
  Look,
  SettingsLink,
  SettingsModel,
  ShiftChip,
} from "./settingsModel";
import "./settings.css";

function Section(props: { id: string; icon: string; title: string; children: ReactNode }) {
  return (
    <section id={props.id} className="zuvo-stg-section" aria-label={props.title}>
      <header className="zuvo-stg-head">
        <Icon name={props.icon} />
        <h2>{props.title}</h2>
      </header>
      {props.children}
    </section>
  );
}

/** A settings switch, with its on/off word, from the model's look. */
function LookSwitch(props: { on: boolean; look: Look; label: string; toggle: () => void }) {
  const { look } = props;
  return (
    <Switch
      on={props.on}
      label={props.label}
      toggle={props.toggle}
      track={look.track}
      ring={look.ring}
      knob={look.knob}
      knobInk={look.knobInk}
      word={look.word}
      wordInk={look.ink}
      size="tall"
    />
  );
}

function CopyButton({ control }: { control: CopyControl }) {
  return (
    <button
      type="button"
      className="zuvo-stg-copy"
      title={control.tip}
      style={{ color: control.ink }}
      onClick={control.copy}
    >
      <Icon name={control.icon} /> {control.label}
    </button>
  );
}

function Row(props: { icon: string; title: string; sub?: string; children?: ReactNode }) {
  return (
    <div className="zuvo-stg-row">
      <Icon name={props.icon} />
      <div className="zuvo-stg-row-text">
        <strong>{props.title}</strong>
        {props.sub && <span>{props.sub}</span>}
      </div>
      <div className="zuvo-stg-row-end">{props.children}</div>
    </div>
  );
}

function UpdateSection({ stg }: { stg: SettingsModel }) {
  return (
    <Section id="zuvo-stg-update" icon="system_update_alt" title="Check for updates">
      <div className="zuvo-stg-row">
        <span
          className="ms"
          aria-hidden="true"
          style={{ color: stg.updateIconInk, animation: stg.updateIconSpin }}
        >
          {stg.updateIcon}
        </span>
        <div className="zuvo-stg-row-text">
          <strong>{stg.updateVersion}</strong>
          <span style={{ color: stg.updateStatusInk }}>{stg.updateStatus}</span>
          <span>{stg.updateHint}</span>
        </div>
        <button
          type="button"
          className="zuv-btn zuv-btn-m zuv-btn-secondary"
          disabled={!stg.updateButtonActive}
          style={{ opacity: stg.updateButtonOpacity }}
          onClick={stg.checkUpdates}
        >
          <Icon name={stg.updateButtonIcon} /> {stg.updateButton}
        </button>
      </div>
    </Section>
  );
}

function ShiftDial({ stg }: { stg: SettingsModel }) {
  if (stg.planLoading)
    return (
      <span
        className="zuvo-skel zuvo-stg-dial-skel"
        role="status"
        aria-label="Loading the shift plan"
      />
    );
  return (
    <div className="zuvo-stg-dial">
      <svg className="zuvo-shift-ring" viewBox="0 0 120 120" aria-hidden="true">
        <circle cx="60" cy="60" r="52" className="zuvo-shift-ring-track" />
        {stg.bands.map((band) => (
          <circle
            key={band.key}
            cx="60"
            cy="60"
            r="52"
            className="zuvo-shift-arc"
            stroke={band.color}
            strokeDasharray={band.dash}
            strokeDashoffset={band.offset}
            opacity={band.opacity}
          />
        ))}
        {stg.showNow && (
          <circle
            cx="60"
            cy="60"
            r="52"
            className="zuvo-shift-now-ring"
            strokeDasharray={stg.nowDash}
            strokeDashoffset={stg.nowOffset}
          />
        )}
      </svg>
      <div className="zuvo-stg-dial-centre">
        <span className="zuvo-stg-caption">FACTORY TIME</span>
        <strong>{stg.clockDigits}</strong>
        <span>{stg.clockMeridiem}</span>
      </div>
    </div>
  );
}

function ChipButton({ chip, tip }: { chip: ShiftChip; tip: string }) {
  return (
    <button
      type="button"
      className={`zuvo-stg-chip${chip.muted ? " zuvo-stg-muted" : ""}`}
      aria-pressed={chip.pressed}
      title={tip}
      style={{ background: chip.chip, borderColor: chip.color }}
      onClick={chip.edit}
    >
      {chip.icon ? (
        <Icon name={chip.icon} />
      ) : (
        <span className="zuvo-stg-chip-short" style={{ color: chip.color }}>
          {chip.short}
        </span>
      )}
      <span>{chip.label}</span>
      <span className="zuvo-stg-chip-times">{chip.times}</span>
      {chip.tag && <span className="zuvo-stg-tag">{chip.tag}</span>}
    </button>
  );
}

function ShiftsSection({ stg }: { stg: SettingsModel }) {
  return (
    <Section id="zuvo-stg-shifts" icon="schedule" title="Shift plan">
      <div className="zuvo-stg-plan-head">
        <span style={{ color: stg.shiftNowInk }}>{stg.shiftNow}</span>
        <span className="zuvo-stg-muted">{stg.shiftCount}</span>
        <button
          type="button"
          className="zuv-btn zuv-btn-m zuv-btn-secondary"
          title={stg.editPlanTip}
          onClick={stg.editPlan}
        >
          <Icon name="edit" /> Edit shift plan
        </button>
      </div>
      {stg.showTzAsk && (
        <button
          type="button"
          className="zuvo-stg-tz-ask"
          title={stg.tzAskTip}
          onClick={stg.editPlan}
        >
          <Icon name="public" />
          <span className="zuvo-stg-row-text">
            <strong>{stg.tzAskTitle}</strong>
            <span>{stg.tzAsk}</span>
          </span>
          <Icon name="chevron_right" />
        </button>
      )}
      <div className="zuvo-stg-plan">
        <ShiftDial stg={stg} />
        <div className="zuvo-stg-bands">
          {stg.bands.map((band) => (
            <div key={band.key} className="zuvo-band-row" style={{ opacity: band.opacity }}>
              <span className="zuvo-band-name">{band.name}</span>
              <span className="zuvo-band-times">{band.times}</span>
              <span className="zuvo-band-hours">{band.hours}</span>
              {band.tag && <span className="zuvo-stg-tag">{band.tag}</span>}
              <span className="zuvo-band-track">
                <span
                  className="zuvo-band-bar"
                  style={{ width: band.width, background: band.color }}
                />
              </span>
            </div>
          ))}
        </div>
      </div>
      {stg.shifts.length > 0 && (
        <div className="zuvo-stg-chips">
          {stg.shifts.map((chip) => (
            <ChipButton key={chip.key} chip={chip} tip={stg.editPlanTip} />
          ))}
        </div>
      )}
      <p className="zuvo-stg-coverage" style={{ color: stg.coverage.ink }}>
        <Icon name={stg.coverage.icon} /> {stg.coverage.text}
      </p>
      {stg.showTzNote && (
        <p className="zuvo-stg-note">
          <Icon name="public" /> {stg.tzSuggest}
        </p>
      )}
    </Section>
  );
}

function FactorySection({ stg }: { stg: SettingsModel }) {
  return (
    <Section id="zuvo-stg-factory" icon="factory" title="Factory">
      <div className="zuvo-stg-field">
        <span className="zuvo-stg-caption">FACTORY NAME</span>
        <button
          type="button"
          className="zuvo-stg-name"
          title={stg.factoryTip}
          onClick={stg.factoryEdit}
        >
          {stg.factory} <Icon name="edit" />
        </button>
      </div>
      {stg.hasFactoryId && (
        <div className="zuvo-stg-field">
          <span className="zuvo-stg-caption">FACTORY ID</span>
          <code>{stg.factoryId}</code>
          <CopyButton control={stg.factoryIdCopy} />
        </div>
      )}
    </Section>
  );
}

interface ShownChoice extends ChoiceLook {
  key: string;
  label: string;
  icon?: string;
  choose: () => void;
}

function Choices({ label, choices }: { label: string; choices: readonly ShownChoice[] }) {
  return (
    <div className="zuvo-stg-choices" role="group" aria-label={label}>
      {choices.map((choice) => (
        <button
          key={choice.key}
          type="button"
          aria-pressed={choice.chosen}
          className="zuvo-stg-choice"
          style={{ boxShadow: choice.shadow, color: choice.ink }}
          onClick={choice.choose}
        >
          <span
            className="zuvo-stg-dot"
            style={{ background: choice.dot, borderColor: choice.rim }}
          />
          {choice.icon !== undefined && (
            <>
              <Icon name={choice.icon} />{" "}
            </>
          )}
          {choice.label}
        </button>
      ))}
    </div>
  );
}

function LookSection({ stg }: { stg: SettingsModel }) {
  return (
    <Section id="zuvo-stg-look" icon="tune" title="Look & sound">
      <Choices label="Light or dark" choices={stg.themeModes.map((c) => ({ ...c, key: c.mode }))} />
      <Row icon="volume_up" title="Sound alerts" sub="Chime when a machine faults or goes offline">
        <button
          type="button"
          className="zuv-btn zuv-btn-s zuv-btn-secondary"
          title="Play the chime once"
          onClick={stg.playChime}
        >
          <Icon name="play_circle" /> Hear it
        </button>
        <LookSwitch
          on={stg.soundOn}
          look={stg.soundLook}
          label="Sound alerts"
          toggle={stg.toggleSound}
        />
      </Row>
      <div id={SKIN_SLOT_ID} />
    </Section>
  );
}

function DesktopSection({ stg }: { stg: SettingsModel }) {
  return (
    <Section id="zuvo-stg-desktop" icon="desktop_windows" title={stg.workspaceLabel}>
      <span className="zuvo-stg-muted zuvo-stg-platform">{stg.platform}</span>
      {stg.native && (
        <div className="zuvo-native-settings">
          <Row
            icon="format_size"
            title="Display size"
            sub="Bigger text and cards, for a screen across the room"
          >
            <button
              type="button"
              className="zuvo-stg-icon-btn"
              title="Smaller"
              onClick={stg.scaleSmaller}
            >
              <Icon name="remove" />
            </button>
            <span className="zuvo-stg-scale">{stg.scaleValue}</span>
            <button
              type="button"
              className="zuvo-stg-icon-btn"
              title="Bigger"
              onClick={stg.scaleBigger}
            >
              <Icon name="add" />
            </button>
            <button
              type="button"
              className="zuv-btn zuv-btn-s zuv-btn-secondary"
              title="Back to 100%"
              onClick={stg.scaleReset}
            >
              Reset
            </button>
          </Row>
        </div>
      )}
      <div className="zuvo-stg-row">
        <Icon name="restart_alt" />
        <div className="zuvo-stg-row-text">
          <strong>Remembered workspace views</strong>
          <span>Filters, sorting and machines for this account and factory.</span>
          <span>Reopened charts start on the current shift, without zoom.</span>
        </div>
        <button
          type="button"
          className="zuv-btn zuv-btn-s zuv-btn-secondary"
          aria-label="Reset workspace views"
          onClick={stg.resetWorkspaceViews}
        >
          Reset views
        </button>
      </div>
      <Row
        icon="lock_clock"
        title="Lock the screen when idle"
        sub="Hides the numbers until you type your password — stays connected"
      >
        <span className="zuvo-stg-scale">{stg.lockValue}</span>
      </Row>
      <Choices
        label="Lock the screen after"
        choices={stg.lockChoices.map((c) => ({ ...c, key: String(c.minutes) }))}
      />
      {stg.hasAutostart && (
        <div className="zuvo-native-settings">
          <Row icon="power_settings_new" title={stg.autostartLabel} sub={stg.autostartSub}>
            <LookSwitch
              on={stg.autostartOn}
              look={stg.autostartLook}
              label={stg.autostartLabel}
              toggle={stg.toggleAutostart}
            />
          </Row>
        </div>
      )}
    </Section>
  );
}

function GatewayLine({ row }: { row: GatewayRow }) {
  return (
    <div className="zuvo-stg-gateway">
      <span className="ms" aria-hidden="true" style={{ color: row.ink, animation: row.pulse }}>
        {row.icon}
      </span>
      <div className="zuvo-stg-row-text">
        <strong>{row.name}</strong>
        <span>
          <code>{row.uid}</code> <CopyButton control={row.copy} />
        </span>
        <span>{row.machines}</span>
      </div>
      <div className="zuvo-stg-row-end">
        <span className="zuvo-stg-status" style={{ color: row.ink, background: row.chip }}>
          {row.status}
        </span>
        <span className="zuvo-stg-muted">{row.lastUpload}</span>
      </div>
    </div>
  );
}

function ConnectionSection({ stg }: { stg: SettingsModel }) {
  return (
    <Section id="zuvo-stg-connection" icon="lan" title="Connection">
      <p className="zuvo-stg-summary" style={{ color: stg.connSummary.ink }}>
        <Icon name={stg.connSummary.icon} /> {stg.connSummary.text}
      </p>
      {stg.showNoGateways ? (
        <p className="zuvo-stg-muted">
          No gateway is claimed for this factory yet. Claim one from the account menu and its
          machines appear here.
        </p>
      ) : (
        stg.gateways.map((row) => <GatewayLine key={row.uid} row={row} />)
      )}
    </Section>
  );
}

function LinkList({ caption, links }: { caption: string; links: readonly SettingsLink[] }) {
  return (
    <div className="zuvo-stg-links">
      <span className="zuvo-stg-caption">{caption}</span>
      {links.map((link) => (
        <button key={link.label} type="button" className="zuvo-stg-link" onClick={link.open}>
          <Icon name={link.icon} />
          <span className="zuvo-stg-row-text">
            <strong>{link.label}</strong>
            <span>{link.hint}</span>
          </span>
          <Icon name="arrow_forward" />
        </button>
      ))}
    </div>
  );
}

function AboutSection({ stg }: { stg: SettingsModel }) {
  return (
    <Section id="zuvo-stg-about" icon="info" title="About">
      <div className="zuvo-stg-row-text">
        <strong>{stg.aboutVersion}</strong>
        <span>{stg.aboutLine}</span>
        <span>{stg.aboutPlatform}</span>
        <span>{stg.aboutCompany}</span>
      </div>
      <LinkList caption="HELP" links={stg.helpLinks} />
      <LinkList caption="LEGAL" links={stg.legalLinks} />
    </Section>
  );
}

export function SettingsPage({ vm }: PageProps) {
  const { stg, na } = vm;
  if (!stg) return null;
  return (
    <div className="zuvo-page zuvo-page-scrolls zuvo-settings-page" data-screen="settings">
      <header className="zuvo-stg-top">
        <div>
          <span className="zuvo-stg-caption">CONFIGURATION</span>
          <h1>Settings</h1>
        </div>
        <div className="zuvo-settings-clock">
          <span className="zuvo-stg-caption">FACTORY CLOCK</span>
          {stg.planLoading ? (
            <span className="zuvo-skel zuvo-stg-line-skel" />
          ) : (
            <strong>{stg.localTime}</strong>
          )}
          <span className="zuvo-stg-caption">TIMEZONE</span>
          {stg.planLoading ? (
            <span className="zuvo-skel zuvo-stg-line-skel" />
          ) : (
            <span>{stg.tz}</span>
          )}
        </div>
      </header>
      <nav className="zuvo-stg-jumps" aria-label="Settings sections">
        {stg.sections.map((section) => (
          <button key={section.id} type="button" className="zuvo-stg-jump" onClick={section.jump}>
            <Icon name={section.icon} /> {section.label}
          </button>
        ))}
      </nav>
      {stg.hasUpdater && <UpdateSection stg={stg} />}
      <ShiftsSection stg={stg} />
      <FactorySection stg={stg} />
      <LookSection stg={stg} />
      <DesktopSection stg={stg} />
      {na && <NotificationsSection na={na} />}
      <ConnectionSection stg={stg} />
      <AboutSection stg={stg} />
    </div>
  );
}
