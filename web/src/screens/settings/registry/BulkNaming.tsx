// "Name several at once": a name for every waiting panel, saved in one call.
import { useState } from "react";
import { Icon } from "../../../theme/controls/controls";
import type { UnassignedPanel } from "../../../fleet/registry/machineRegistry";
import {
  autoMachineNames,
  findNameClashes,
  MACHINE_NAME_TOO_LONG,
  machineNameProblem,
  normalizeMachineName,
} from "../../../fleet/registry/registryNames";
import type { RegistryPanelHost } from "../../../workspace/shell/panelSetup";
import { messageOf } from "./registryFailure";

interface BulkProps {
  panels: readonly UnassignedPanel[];
  registry: RegistryPanelHost["registry"];
  renamedNodes: Readonly<Record<string, string>>;
  gatewayName: (gatewayUid: string) => string;
  onBack: () => void;
  onClose: () => void;
  onSaved: (uid: string) => void;
}

interface BulkResult {
  slave_uid?: unknown;
  ok?: unknown;
  error?: unknown;
}

export function BulkNaming(props: BulkProps) {
  const { panels, registry, renamedNodes } = props;
  const [prefix, setPrefix] = useState("Machine ");
  const [names, setNames] = useState<Record<string, string>>({});
  const [rowErrors, setRowErrors] = useState<Record<string, string>>({});
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<{ text: string; warn: boolean } | null>(null);
  const [error, setError] = useState("");

  const rows = panels.map((panel) => ({
    slave_uid: panel.slave_uid,
    name: names[panel.slave_uid] ?? "",
  }));
  const named = rows.filter((row) => row.name.trim() !== "");
  const clashes = new Set(findNameClashes(named, registry.machines, renamedNodes));
  const tooLong = new Set(
    named.filter((row) => machineNameProblem(row.name)).map((row) => row.slave_uid),
  );
  const canSave = named.length > 0 && clashes.size === 0 && tooLong.size === 0 && !busy;

  const fill = () => {
    const taken = [
      ...registry.machines.map((machine) => machine.name ?? ""),
      ...Object.values(renamedNodes),
    ]
      .filter((name) => name.trim() !== "")
      .map((name) => name.toLowerCase());
    const filled = autoMachineNames(rows, prefix, taken);
    setNames(Object.fromEntries(filled.map((row) => [row.slave_uid, row.name])));
  };

  const save = async () => {
    setBusy(true);
    setError("");
    setResult(null);
    try {
      const answer = await registry.bulkCreateAndAssign(
        named.map((row) => ({ slave_uid: row.slave_uid, name: normalizeMachineName(row.name) })),
      );
      const results: BulkResult[] = Array.isArray(answer.results) ? answer.results : [];
      const errors: Record<string, string> = {};
      let saved = 0;
      for (const row of named) {
        const own = results.find((r) => r.slave_uid === row.slave_uid);
        if (own?.ok === true) {
          saved += 1;
          props.onSaved(row.slave_uid);
        } else
          errors[row.slave_uid] =
            typeof own?.error === "string" && own.error !== ""
              ? own.error
              : "Could not save this row.";
      }
      setNames((prev) =>
        Object.fromEntries(Object.entries(prev).filter(([uid]) => errors[uid] !== undefined)),
      );
      setRowErrors(errors);
      const failed = Object.keys(errors).length;
      setResult(
        failed > 0
          ? { text: `${saved} saved, ${failed} could not be saved — see below.`, warn: true }
          : { text: `${saved} machine${saved === 1 ? "" : "s"} set up.`, warn: false },
      );
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="zuvo-reg-body">
      <header className="zuvo-reg-head">
        <button
          type="button"
          className="zuvo-reg-link"
          aria-label="Back to machine setup"
          onClick={props.onBack}
        >
          <Icon name="arrow_back" />
        </button>
        <h2>Name several at once</h2>
      </header>
      <div className="zuvo-reg-inline">
        <label className="zuvo-reg-caption">
          FILL SERIES — PREFIX
          <input
            className="zuvo-box-input"
            value={prefix}
            placeholder="Machine "
            onChange={(event) => setPrefix(event.target.value)}
          />
        </label>
        <button type="button" className="zuv-btn zuv-btn-m zuv-btn-secondary" onClick={fill}>
          <Icon name="format_list_numbered" /> Fill series…
        </button>
      </div>
      {panels.length === 0 ? (
        <p className="zuvo-reg-muted">No panels are waiting right now.</p>
      ) : (
        <table className="zuvo-reg-table">
          <thead>
            <tr>
              <th>PANEL</th>
              <th>GATEWAY</th>
              <th>MACHINE NAME</th>
            </tr>
          </thead>
          <tbody>
            {panels.map((panel) => {
              const uid = panel.slave_uid;
              const clash = clashes.has(uid);
              const long = tooLong.has(uid);
              return (
                <tr key={uid} data-clash={clash || undefined}>
                  <td>{uid}</td>
                  <td>{props.gatewayName(panel.gateway_uid)}</td>
                  <td>
                    <input
                      className="zuvo-box-input"
                      aria-label={`Machine name for ${uid}`}
                      aria-invalid={clash || long || undefined}
                      value={names[uid] ?? ""}
                      placeholder="e.g. Circular 12"
                      onChange={(event) => {
                        const text = event.target.value;
                        setNames((prev) => ({ ...prev, [uid]: text }));
                      }}
                    />
                    {clash && (
                      <span className="zuvo-reg-error">Already used by another machine.</span>
                    )}
                    {long && <span className="zuvo-reg-error">{MACHINE_NAME_TOO_LONG}</span>}
                    {rowErrors[uid] && <span className="zuvo-reg-error">{rowErrors[uid]}</span>}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {result && (
        <p className={result.warn ? "zuvo-reg-error" : "zuvo-reg-success"}>{result.text}</p>
      )}
      {error && <p className="zuvo-reg-error">{error}</p>}
      <div className="zuvo-reg-footer">
        <button
          type="button"
          className="zuv-btn zuv-btn-m zuv-btn-primary"
          disabled={!canSave}
          onClick={() => void save()}
        >
          {busy ? "Saving…" : named.length > 0 ? `Save ${named.length}` : "Save"}
        </button>
        <button
          type="button"
          className="zuv-btn zuv-btn-m zuv-btn-secondary"
          onClick={props.onClose}
        >
          Close
        </button>
      </div>
    </div>
  );
}
