import { useCallback, useEffect, useRef, useState } from "react";
import { gatewayDisplayId } from "../../fleet/machineIdentity";
import { PrimaryButton, SecondaryButton, StatusLine } from "../../theme/controls/controls";
import {
  fetchOnboardingMachines,
  saveOnboardingMachineNames,
  type OnboardingMachine,
} from "./onboardingCloud";
import { messageOf, namesToSave } from "./wizardRules";

export interface MachineNaming {
  fetch: () => Promise<OnboardingMachine[]>;
  save: (factoryId: string, names: Record<string, string>) => Promise<string | null>;
}

const cloudNaming: MachineNaming = {
  fetch: () => fetchOnboardingMachines(),
  save: (factoryId, names) => saveOnboardingMachineNames(factoryId, names),
};

const MAX_NAME_CHARS = 40;

export function MachineNamingStep({
  factoryId,
  onNext,
  naming = cloudNaming,
}: {
  factoryId: string;
  onNext: () => void;
  naming?: MachineNaming;
}) {
  const [machines, setMachines] = useState<OnboardingMachine[]>([]);
  const [names, setNames] = useState<Record<string, string>>({});
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const namingRef = useRef(naming);

  const rescan = useCallback(async () => {
    setLoading(true);
    setError("");
    try {
      const found = await namingRef.current.fetch();
      setMachines(found);
      setNames(Object.fromEntries(found.map((m) => [m.slaveUid, m.displayName])));
    } catch (e) {
      setMachines([]);
      setError(
        messageOf(e, "Machines could not be read just now. Check the connection and press Rescan."),
      );
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void rescan();
  }, [rescan]);

  const save = async () => {
    if (saving) return;
    const checked = namesToSave(machines, names);
    if ("problem" in checked) {
      setError(checked.problem);
      return;
    }
    setSaving(true);
    setError("");
    try {
      const problem = await namingRef.current.save(factoryId, checked.names);
      if (problem) setError(problem);
      else onNext();
    } catch (e) {
      setError(messageOf(e, "Machine names could not be saved. Please try again."));
    } finally {
      setSaving(false);
    }
  };

  const count = machines.length;
  return (
    <section className="zuvo-ob-step">
      <h1>Name Your Machines</h1>
      <p>
        Each panel is fitted on one machine. Type that machine&apos;s name in front of its panel —
        you can rename it any time later.
      </p>
      <div className="zuvo-ob-wifi-head">
        <span className="zuvo-ob-label">
          {loading ? "Scanning for machines…" : `${count} panel${count === 1 ? "" : "s"} found`}
        </span>
        <SecondaryButton
          label="Rescan"
          icon="refresh"
          busy={loading}
          onClick={() => void rescan()}
        />
      </div>
      {!loading && count === 0 && !error && (
        <p className="zuvo-ob-note">
          No panels found yet. A panel appears here once its gateway has heard from it — check the
          machines are powered and continue; you can name them later from the Live screen.
        </p>
      )}
      {count > 0 && (
        <table className="zuvo-ob-table">
          <thead>
            <tr>
              <th>
                PANEL ID <small>printed on the panel on the machine</small>
              </th>
              <th>
                GATEWAY ID <small>the box the panel talks to</small>
              </th>
              <th>
                MACHINE NAME <small>the name your floor uses</small>
              </th>
            </tr>
          </thead>
          <tbody>
            {machines.map((m, i) => (
              <tr key={m.slaveUid}>
                <td>
                  <span className="zuvo-ob-live" data-online={m.online} aria-hidden="true" />
                  <span className="zuvo-ob-mono">{m.slaveUid}</span>
                  <small className="zuvo-ob-muted">
                    {m.online ? "Reporting now" : "Not heard from recently"}
                  </small>
                </td>
                <td className="zuvo-ob-mono">
                  {m.gatewayId ? gatewayDisplayId(m.gatewayId) : "—"}
                </td>
                <td>
                  <input
                    className="zuvo-ob-input"
                    data-elev="in"
                    maxLength={MAX_NAME_CHARS}
                    placeholder={`Machine ${i + 1}`}
                    aria-label={`Machine name for panel ${m.slaveUid}`}
                    value={names[m.slaveUid] ?? ""}
                    onChange={(e) => setNames((n) => ({ ...n, [m.slaveUid]: e.target.value }))}
                  />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <StatusLine tone="err" text={error} />
      <div className="zuvo-ob-actions">
        <PrimaryButton
          label="Continue"
          busy={saving}
          busyLabel="Saving…"
          onClick={() => void save()}
        />
      </div>
    </section>
  );
}
