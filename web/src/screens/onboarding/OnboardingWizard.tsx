import { BrandMark } from "../../theme/Brand";
import { Icon, SecondaryButton, Spinner } from "../../theme/controls/controls";
import type { ResolvedTheme, SkinId } from "../../theme/skins";
import { WindowButtons } from "../../runtime/WindowButtons";
import { POPOVER_ROOT_ATTR } from "../../workspace/pickers/TimeField";
import { GatewayClaimStep } from "./GatewayClaimStep";
import { MachineNamingStep } from "./MachineNamingStep";
import { NetworkStep } from "./NetworkStep";
import { ShiftSetupStep } from "./ShiftSetupStep";
import { useOnboardingWizard, type PreparingWait } from "./useOnboardingWizard";
import { WelcomeStep } from "./WelcomeStep";
import { STEP_CAPTIONS, stepBarFill } from "./wizardRules";
import "./onboarding.css";

export interface OnboardingWizardProps {
  theme: ResolvedTheme;
  skin: SkinId;
  displayName: string;
  factoryId: string;
  onDone: () => Promise<void>;
  onSignOut: () => void;
}

function StepBar({ step }: { step: number }) {
  return (
    <div className="zuvo-ob-stepbar" data-testid="onboarding-step-bar">
      <div className="zuvo-ob-stepbar-line" aria-hidden="true">
        <div className="zuvo-ob-stepbar-fill" style={{ width: `${stepBarFill(step)}%` }} />
      </div>
      <ol className="zuvo-ob-dots">
        {STEP_CAPTIONS.map((caption, i) => {
          const n = i + 1;
          const phase = n < step ? "done" : n === step ? "current" : "later";
          return (
            <li key={caption} className="zuvo-ob-dot" data-phase={phase}>
              <span
                className="zuvo-ob-dot-mark"
                aria-current={phase === "current" ? "step" : undefined}
              >
                {phase === "done" ? <Icon name="check" /> : n}
              </span>
              <span className="zuvo-ob-dot-caption">{caption.toUpperCase()}</span>
            </li>
          );
        })}
      </ol>
    </div>
  );
}

function Preparing({ wait, onStart }: { wait: PreparingWait; onStart: () => void }) {
  return (
    <div className="zuvo-ob-preparing" role="status">
      <Spinner />
      <p>Preparing your setup…</p>
      {wait === "slow" && (
        <p className="zuvo-ob-warn">This is taking longer than usual. Still trying…</p>
      )}
      {wait === "stuck" && (
        <>
          <p className="zuvo-ob-warn">
            This is taking longer than usual. Your internet may be slow — we are still trying. You
            can start setting up now instead, but you would begin at the first step.
          </p>
          <SecondaryButton label="Start setup anyway" icon="play_arrow" onClick={onStart} />
        </>
      )}
    </div>
  );
}

/** The set-up a new factory's owner goes through before the workspace opens. */
export function OnboardingWizard({
  theme,
  skin,
  displayName,
  factoryId,
  onDone,
  onSignOut,
}: OnboardingWizardProps) {
  const wizard = useOnboardingWizard(displayName, onDone);
  const { state, goTo } = wizard;
  const step = state.step;

  const body = () => {
    switch (step) {
      case 0:
        return <Preparing wait={state.wait} onStart={wizard.startAnyway} />;
      case 1:
        return (
          <WelcomeStep
            displayName={state.displayName}
            factoryName={state.factoryName}
            onNext={() => goTo(2)}
          />
        );
      case 2:
        return (
          <GatewayClaimStep
            claimed={state.claimed}
            onClaimed={wizard.addClaim}
            onNext={() => goTo(3)}
          />
        );
      case 3:
        return (
          <NetworkStep
            claimed={state.claimed}
            wifiDone={state.wifiDone}
            onGatewayDone={wizard.markWifiDone}
            onNext={() => goTo(4)}
          />
        );
      case 4:
        return <MachineNamingStep factoryId={factoryId} onNext={() => goTo(5)} />;
      default:
        return (
          <ShiftSetupStep
            factoryId={factoryId}
            draft={state.shiftDraft}
            onDraft={wizard.setShiftDraft}
            onSaved={wizard.finish}
          />
        );
    }
  };

  return (
    <div
      className="zuvo-ob"
      data-surface="bg"
      data-theme={theme}
      data-skin={skin}
      data-testid="onboarding-wizard"
      data-zuvo-drag-region=""
      {...{ [POPOVER_ROOT_ATTR]: "" }}
    >
      <header className="zuvo-ob-head">
        <BrandMark size={24} />
        <span className="zuvo-ob-brand">Zuvo Vizedov Arozov</span>
        <span className="zuvo-ob-tag">SETUP</span>
        <span className="zuvo-ob-head-gap" />
        <button
          type="button"
          className="zuv-chip zuv-chip-s"
          title="Sign out and go back to the sign-in screen"
          onClick={onSignOut}
        >
          <Icon name="logout" />
          Sign out
        </button>
        <WindowButtons />
      </header>
      <main className="zuvo-ob-card" data-elev="raise" data-step={step}>
        <StepBar step={step} />
        {step >= 2 && (
          <button
            type="button"
            className="zuvo-ob-back zuv-btn zuv-btn-s zuv-btn-secondary"
            title="Back to the previous step"
            onClick={() => goTo(step - 1)}
          >
            <Icon name="arrow_back" />
            Back
          </button>
        )}
        {body()}
      </main>
    </div>
  );
}
