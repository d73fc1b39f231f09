import { useState } from "react";
import { gatewayDisplayId } from "../../fleet/machineIdentity";
import {
  FormField,
  Icon,
  PrimaryButton,
  SecondaryButton,
  StatusLine,
} from "../../theme/controls/controls";
import { requestGatewayClaim } from "./onboardingCloud";
import { checkGatewayEntry, GATEWAY_PREFIX, messageOf } from "./wizardRules";

export function GatewayClaimStep({
  claimed,
  onClaimed,
  onNext,
  claim = requestGatewayClaim,
}: {
  claimed: readonly string[];
  onClaimed: (gatewayId: string) => void;
  onNext: () => void;
  claim?: (ids: readonly string[]) => Promise<string>;
}) {
  const [entry, setEntry] = useState(GATEWAY_PREFIX);
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const entryShown = claimed.length === 0 || open;

  const add = async () => {
    if (busy) return;
    const checked = checkGatewayEntry(entry, claimed);
    if (checked.kind === "nothing") return;
    if (checked.kind === "refused") {
      setError(checked.text);
      return;
    }
    setBusy(true);
    setError("");
    try {
      const stored = await claim([checked.label]);
      onClaimed(stored);
      setEntry(GATEWAY_PREFIX);
      setOpen(false);
    } catch (e) {
      setError(messageOf(e, "Gateway could not be claimed. Please try again."));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="zuvo-ob-step">
      <h1>Claim Your Gateways</h1>
      <p>
        Find the ID label on each gateway and enter it below. Format: ZUVO-GTWY-XXXXXX (6 letters or
        digits after the prefix).
      </p>
      {claimed.length > 0 && (
        <ul className="zuvo-ob-list">
          {claimed.map((id) => (
            <li key={id} className="zuvo-ob-row">
              <Icon name="check_circle" className="zuvo-ob-ok" />
              <span className="zuvo-ob-mono">{gatewayDisplayId(id)}</span>
              <span className="zuvo-ob-tag">LINKED</span>
            </li>
          ))}
        </ul>
      )}
      {entryShown ? (
        <div className="zuvo-ob-entry">
          <FormField
            label="GATEWAY ID"
            mono
            value={entry}
            placeholder={GATEWAY_PREFIX}
            onChange={(v) => setEntry(v.toUpperCase())}
            onEnter={() => void add()}
          />
          <PrimaryButton label="Add" busy={busy} busyLabel="Adding…" onClick={() => void add()} />
        </div>
      ) : (
        <button type="button" className="zuvo-ob-link" onClick={() => setOpen(true)}>
          + Add another gateway
        </button>
      )}
      <StatusLine tone="err" text={error} />
      <div className="zuvo-ob-actions">
        {claimed.length > 0 ? (
          <PrimaryButton label="Continue" onClick={onNext} />
        ) : (
          <>
            <SecondaryButton label="I'll add my gateway later" onClick={onNext} />
            <p className="zuvo-ob-note">
              You can add it any time from the Account screen. Until then there are no machines to
              show.
            </p>
          </>
        )}
      </div>
    </section>
  );
}
