import { Icon } from "../../../theme/controls/controls";
import { pressOnce } from "../../../theme/controls/pressOnce";
import { ReportFileOptionsPanel } from "../../../reports/ReportFileOptions";
import type { ModalModel } from "../modalModel";
import type { ReportStep } from "./reportCfgBody";
import "./reportSetup.css";

function FieldButton({
  label,
  value,
  icon,
  className,
  onClick,
}: {
  label: string;
  value: string;
  icon: string;
  className?: string;
  onClick: () => void;
}) {
  return (
    <div className="zuvo-report-field">
      <span className="zuvo-report-field-label">{label}</span>
      <button
        type="button"
        className={["zuvo-report-field-value", className].filter(Boolean).join(" ")}
        title={value}
        onClick={onClick}
      >
        <span>{value}</span>
        <Icon name={icon} />
      </button>
    </div>
  );
}

function StepBody({ step, model }: { step: ReportStep; model: ModalModel }) {
  if (step.isMachines)
    return (
      <>
        <button
          type="button"
          className="zuv-btn zuv-btn-s zuv-btn-secondary"
          onClick={model.selectAllMachines}
        >
          Select all
        </button>
        <FieldButton
          label="MACHINES"
          value={model.machinesLabel}
          icon="expand_more"
          onClick={model.pickMachines}
        />
      </>
    );
  if (step.isLive) return <p className="zuvo-report-step-note">{step.note}</p>;
  if (step.isShift)
    return (
      <div className="zuvo-report-period-fields">
        <FieldButton
          label="DATE"
          value={model.rpDate}
          icon="calendar_today"
          onClick={model.pickDate}
        />
        <FieldButton
          label="SHIFT"
          value={model.rpShift}
          icon="expand_more"
          className="zuvo-report-shift-control"
          onClick={model.pickShift}
        />
        <button
          type="button"
          className="zuv-btn zuv-btn-s zuv-btn-secondary zuvo-report-previous-shift"
          onClick={model.usePreviousShift}
        >
          Previous shift
        </button>
      </div>
    );
  if (step.isVs)
    return (
      <div className="zuvo-report-vs">
        {[
          { side: "a", label: "SHIFT A", value: model.vsA, pick: model.pickShiftA },
          { side: "b", label: "SHIFT B", value: model.vsB, pick: model.pickShiftB },
        ].map(({ side, label, value, pick }) => (
          <div key={side} className="zuvo-report-vs-side" data-side={side}>
            <FieldButton label={label} value={value} icon="expand_more" onClick={pick} />
          </div>
        ))}
      </div>
    );
  return (
    <>
      {model.reportFileOptions && <ReportFileOptionsPanel {...model.reportFileOptions} />}
      <button
        type="button"
        role="checkbox"
        aria-checked={model.xlsxOn}
        className="zuvo-report-xlsx"
        onClick={model.toggleXlsx}
      >
        <span className="zuvo-report-xlsx-box" style={{ background: model.xlsxFill }}>
          <span style={{ display: model.xlsxTickDisplay }}>
            <Icon name="check" />
          </span>
        </span>
        {model.xlsxLabel}
      </button>
      <button
        type="button"
        className="zuv-btn zuv-btn-s zuv-btn-secondary zuvo-report-save-setup"
        style={{ display: model.saveSetupDisplay }}
        onClick={model.saveSetup}
      >
        <Icon name="bookmark_add" />
        {model.saveSetupLabel}
      </button>
    </>
  );
}

/** The set-up dialog's body inside the workspace modal, drawn from the modal model. */
export function ReportSetupBody({ model }: { model: ModalModel }) {
  return (
    <div className="zuvo-report-setup-content">
      <p className="zuvo-report-setup-note">{model.note}</p>
      {model.hasWindowMessage && (
        <div
          className="zuvo-report-window-notice"
          role="status"
          style={{ background: model.windowNoticeBg, padding: model.windowNoticePad }}
        >
          <span style={{ display: model.windowNoticeIconDisplay }}>
            <Icon name="lock_clock" />
          </span>
          {model.windowMessage}
        </div>
      )}
      <div className="zuvo-report-setup-grid">
        {(model.steps as ReportStep[]).map((step) => (
          <section key={step.kind} className="zuvo-report-setup-card" data-report-step={step.kind}>
            <header>
              <span className="zuvo-report-step-badge">{step.n}</span>
              {step.label}
            </header>
            <StepBody step={step} model={model} />
          </section>
        ))}
      </div>
    </div>
  );
}

export function ReportSetupFooter({ model }: { model: ModalModel }) {
  return (
    <button
      type="button"
      className="zuv-btn"
      style={{ opacity: model.generateOpacity }}
      aria-disabled={model.generateDisabled}
      onClick={pressOnce(() => {
        if (!model.generateDisabled) model.generate();
      })}
    >
      <Icon name="description" />
      {model.primary}
    </button>
  );
}
