// "Machine setup": the waiting panels one at a time, or many named at once.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Icon } from "../../../theme/controls/controls";
import { useFocusTrap } from "../../../theme/controls/useFocusTrap";
import {
  RegistryConflictError,
  type RegistryMachine,
  type UnassignedPanel,
} from "../../../fleet/registry/machineRegistry";
import {
  isMachineNameTaken,
  machineNameProblem,
  normalizeMachineName,
  registryMachineName,
} from "../../../fleet/registry/registryNames";
import {
  activeRegistryMachines,
  machinesWaitingForPanel,
  pruneRegistryQueue,
  waitingPanels,
} from "../../../fleet/registry/registryQueue";
import { formatAgeShort } from "../../../production/durationTexts";
import type { RegistryPanelHost } from "../../../workspace/shell/panelSetup";
import { BulkNaming } from "./BulkNaming";
import { messageOf } from "./registryFailure";
import "./registryPanel.css";

export type PanelRegistryPanelProps = RegistryPanelHost;

const ARRIVALS_NOTE_MS = 6_000;
const ELSEWHERE_NOTE_MS = 4_500;
const NAME_TAKEN = "That name is already used by another machine. Pick a different one.";

function useTimedNote(ms: number): [string, (text: string) => void] {
  const [text, setText] = useState("");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const show = (next: string) => {
    setText(next);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setText(""), ms);
  };
  return [text, show];
}

interface Choice {
  machine: RegistryMachine;
  replace: boolean;
}

export function PanelRegistryPanel(props: PanelRegistryPanelProps) {
  const { registry, machines, renamedNodes, nowMs, onClose, onToast } = props;
  const waiting = useMemo(
    () => waitingPanels(registry.queue, machines),
    [registry.queue, machines],
  );
  const [order, setOrder] = useState<UnassignedPanel[]>(() => waiting);
  const [handled, setHandled] = useState<string[]>([]);
  const [skip, setSkip] = useState(0);
  const [arrivals, showArrivals] = useTimedNote(ARRIVALS_NOTE_MS);
  const [elsewhere, showElsewhere] = useTimedNote(ELSEWHERE_NOTE_MS);
  const [view, setView] = useState<"queue" | "bulk">("queue");
  const [choice, setChoice] = useState<Choice | null>(null);
  const [nameText, setNameText] = useState("");
  const [newName, setNewName] = useState("");
  const [busyId, setBusyId] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [existingOpen, setExistingOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [retireUid, setRetireUid] = useState<string | null>(null);
  const [retiring, setRetiring] = useState(false);
  const [error, setError] = useState("");
  const seen = useRef(new Set(waiting.map((panel) => panel.slave_uid)));
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box);

  const count = order.length;
  const current = count > 0 ? order[skip % count] : undefined;
  const currentRef = useRef(current);
  currentRef.current = current;

  useEffect(() => {
    setOrder((previous) => {
      const pruned = pruneRegistryQueue(previous, waiting, handled);
      const fresh = pruned.queue.filter((panel) => !seen.current.has(panel.slave_uid));
      for (const panel of fresh) seen.current.add(panel.slave_uid);
      if (fresh.length > 0)
        showArrivals(`+${fresh.length} more panel${fresh.length === 1 ? "" : "s"} arrived`);
      const shown = currentRef.current;
      if (
        shown &&
        !handled.includes(shown.slave_uid) &&
        !pruned.queue.some((p) => p.slave_uid === shown.slave_uid)
      )
        showElsewhere("That panel was set up elsewhere — here is the next one.");
      return pruned.queue;
    });
    // The note timers are the panel's own; only the registry's panels drive this.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [waiting]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [onClose]);

  const clearChoices = () => {
    setChoice(null);
    setNameText("");
    setExistingOpen(false);
    setSearch("");
    setError("");
  };

  const markHandled = (uid: string) => {
    setHandled((list) => (list.includes(uid) ? list : [...list, uid]));
    setOrder((list) => list.filter((panel) => panel.slave_uid !== uid));
  };

  const fail = (failure: unknown) => {
    const message = messageOf(failure);
    setError(message);
    if (failure instanceof RegistryConflictError)
      onToast({ kind: "error", title: "Someone else got there first", body: message });
  };

  const nameTaken = (name: string, exceptId?: string) =>
    isMachineNameTaken(
      name,
      registry.machines.filter((machine) => machine.id !== exceptId),
      renamedNodes,
      [],
      current?.slave_uid,
    );

  const attach = async (machine: RegistryMachine, replace: boolean, typed?: string) => {
    if (!current) return;
    const tooLong = typed === undefined ? null : machineNameProblem(typed);
    if (tooLong) {
      setError(tooLong);
      return;
    }
    const name = typed === undefined ? undefined : normalizeMachineName(typed);
    if (name !== undefined && nameTaken(name, machine.id)) {
      setError(NAME_TAKEN);
      return;
    }
    setBusyId(machine.id);
    setError("");
    try {
      const answer = await registry.assign(current.slave_uid, machine.id, {
        replace,
        ...(name !== undefined ? { name } : {}),
      });
      onToast(
        answer.already
          ? {
              kind: "success",
              title: "Already set up",
              body: "That panel is already assigned to this machine.",
            }
          : {
              kind: "success",
              title: "Machine set up",
              body: "The panel is now reporting under this machine.",
            },
      );
      markHandled(current.slave_uid);
      clearChoices();
      if (answer.replacedUid) setRetireUid(answer.replacedUid);
    } catch (failure) {
      fail(failure);
    } finally {
      setBusyId(null);
    }
  };

  const create = async () => {
    if (!current) return;
    const name = normalizeMachineName(newName);
    if (name === "") return;
    const tooLong = machineNameProblem(newName);
    if (tooLong) {
      setError(tooLong);
      return;
    }
    if (nameTaken(name)) {
      setError(NAME_TAKEN);
      return;
    }
    setCreating(true);
    setError("");
    try {
      await registry.createAndAssign(current.slave_uid, name);
      onToast({
        kind: "success",
        title: "Machine created",
        body: `${name} is now set up and reporting.`,
      });
      markHandled(current.slave_uid);
      setNewName("");
      clearChoices();
    } catch (failure) {
      fail(failure);
    } finally {
      setCreating(false);
    }
  };

  const retire = async (uid: string) => {
    setRetiring(true);
    setError("");
    try {
      await registry.retirePanel(uid);
      onToast({
        kind: "success",
        title: "Panel marked finished",
        body: "Its card is hidden while it stays offline. All of its records stay safe.",
      });
      markHandled(uid);
      setRetireUid(null);
    } catch (failure) {
      fail(failure);
    } finally {
      setRetiring(false);
    }
  };

  const chooseWaiting = (machine: RegistryMachine) => {
    if (machine.name.trim() !== "") void attach(machine, false);
    else {
      setChoice({ machine, replace: false });
      setNameText("");
      setError("");
    }
  };

  const live = (uid: string) => machines.find((machine) => machine.nodeId === uid);
  const oldPanelState = (machine: RegistryMachine) => {
    const old = machine.current_panel?.slave_uid;
    const reading = old ? live(old) : undefined;
    if (!reading) return "not currently reporting";
    if (reading.online) return "online now";
    return reading.lastUpdate > 0
      ? `last seen ${formatAgeShort(reading.lastUpdate, nowMs)} ago`
      : "offline";
  };

  let body: ReactNode;
  if (retireUid !== null) {
    body = (
      <div className="zuvo-reg-body">
        <p className="zuvo-reg-lead">{`Panel ${retireUid} is finished.`}</p>
        <p>
          Its card would sit on your screens as &quot;offline&quot; forever. Hide it? All of its
          records stay safe either way — and if this panel ever reports again, it comes straight
          back on screen.
        </p>
        {error && <p className="zuvo-reg-error">{error}</p>}
        <div className="zuvo-reg-actions">
          <button
            type="button"
            className="zuv-btn zuv-btn-m zuv-btn-secondary"
            onClick={() => {
              setRetireUid(null);
              setError("");
            }}
          >
            Leave it for now
          </button>
          <button
            type="button"
            className="zuv-btn zuv-btn-m zuv-btn-primary"
            disabled={retiring}
            onClick={() => void retire(retireUid)}
          >
            {retiring ? "Marking…" : "Mark finished & hide"}
          </button>
        </div>
      </div>
    );
  } else if (view === "bulk") {
    body = (
      <BulkNaming
        panels={order}
        registry={registry}
        renamedNodes={renamedNodes}
        gatewayName={props.gatewayName}
        onBack={() => setView("queue")}
        onClose={onClose}
        onSaved={markHandled}
      />
    );
  } else if (!current) {
    body = (
      <div className="zuvo-reg-body zuvo-reg-done">
        <Icon name="check_circle" className="zuvo-reg-tick" />
        <p className="zuvo-reg-lead">All panels are set up.</p>
        <p>New panels will show up here the moment they start reporting.</p>
        <button type="button" className="zuv-btn zuv-btn-m zuv-btn-primary" onClick={onClose}>
          Done
        </button>
      </div>
    );
  } else {
    const waitingMachines = machinesWaitingForPanel(registry.machines);
    const query = search.trim().toLowerCase();
    const matches = activeRegistryMachines(registry.machines).filter((machine) =>
      registryMachineName(machine).toLowerCase().includes(query),
    );
    const needsName = choice !== null && choice.machine.name.trim() === "";
    const currentOnline = live(current.slave_uid)?.online === true;
    const attachChoice = (chosen: Choice) =>
      void attach(chosen.machine, chosen.replace, needsName ? nameText : undefined);
    body = (
      <div className="zuvo-reg-body">
        {elsewhere && <p className="zuvo-reg-note">{elsewhere}</p>}
        {arrivals && <p className="zuvo-reg-note">{arrivals}</p>}
        <div className="zuvo-reg-panel">
          <span className="zuvo-reg-caption">NEW PANEL</span>
          <strong className="zuvo-reg-uid">{current.slave_uid}</strong>
          <span>{`${props.gatewayName(current.gateway_uid)} · connected ${formatAgeShort(current.since_ms, nowMs)} ago`}</span>
          <p>
            Until this panel is matched to a machine, it shows under its panel code instead of a
            machine name, and nothing links its work to the machine it is fitted on.
          </p>
        </div>
        {choice && (
          <div className="zuvo-reg-choice">
            {choice.replace ? (
              <p>
                {`${registryMachineName(choice.machine)} currently has panel ${choice.machine.current_panel?.slave_uid ?? "—"} attached (${oldPanelState(choice.machine)}). Confirming attaches the new panel ${current.slave_uid} instead. The old panel's records stay safe — and after you confirm, you can hide its card from your screens.`}
              </p>
            ) : (
              <>
                <p className="zuvo-reg-lead">{`Name ${registryMachineName(choice.machine)}`}</p>
                <p>This machine has no name yet — give it one before attaching the panel.</p>
              </>
            )}
            {needsName && (
              <NameBox
                value={nameText}
                placeholder="e.g. Circular 12"
                onChange={setNameText}
                onEnter={() => nameText.trim() && attachChoice(choice)}
              />
            )}
            {error && <p className="zuvo-reg-error">{error}</p>}
            <div className="zuvo-reg-actions">
              <button
                type="button"
                className="zuv-btn zuv-btn-m zuv-btn-secondary"
                onClick={clearChoices}
              >
                Back
              </button>
              <button
                type="button"
                className="zuv-btn zuv-btn-m zuv-btn-primary"
                disabled={(needsName && nameText.trim() === "") || busyId !== null}
                onClick={() => attachChoice(choice)}
              >
                {busyId !== null
                  ? choice.replace
                    ? "Attaching…"
                    : "Assigning…"
                  : choice.replace
                    ? "Confirm"
                    : "Assign"}
              </button>
            </div>
          </div>
        )}
        {!choice && (
          <>
            {waitingMachines.length > 0 && (
              <div className="zuvo-reg-list">
                <span className="zuvo-reg-caption">MACHINES WAITING FOR A PANEL</span>
                {waitingMachines.map((machine) => (
                  <button
                    key={machine.id}
                    type="button"
                    className="zuvo-reg-item"
                    disabled={busyId !== null}
                    onClick={() => chooseWaiting(machine)}
                  >
                    <strong>{registryMachineName(machine)}</strong>
                    <span>{`lost its panel ${formatAgeShort(machine.vacated_ms ?? nowMs, nowMs)} ago`}</span>
                  </button>
                ))}
                <span className="zuvo-reg-or">OR</span>
              </div>
            )}
            <div className="zuvo-reg-new">
              <span className="zuvo-reg-caption">BRAND-NEW MACHINE</span>
              <div className="zuvo-reg-inline">
                <NameBox
                  value={newName}
                  placeholder="e.g. Circular 18"
                  onChange={setNewName}
                  onEnter={() => void create()}
                />
                <button
                  type="button"
                  className="zuv-btn zuv-btn-m zuv-btn-primary"
                  disabled={normalizeMachineName(newName) === "" || creating}
                  onClick={() => void create()}
                >
                  {creating ? "Creating…" : "Create"}
                </button>
              </div>
            </div>
            {error && <p className="zuvo-reg-error">{error}</p>}
            {existingOpen ? (
              <div className="zuvo-reg-list">
                <label className="zuvo-reg-caption">
                  SEARCH MACHINES
                  <input
                    className="zuvo-box-input"
                    value={search}
                    placeholder="Type a machine name…"
                    onChange={(event) => setSearch(event.target.value)}
                  />
                </label>
                {matches.length === 0 ? (
                  <p className="zuvo-reg-muted">No matching machines.</p>
                ) : (
                  matches.map((machine) => (
                    <button
                      key={machine.id}
                      type="button"
                      className="zuvo-reg-item"
                      onClick={() => {
                        setChoice({ machine, replace: true });
                        setNameText("");
                        setError("");
                      }}
                    >
                      <strong>{registryMachineName(machine)}</strong>
                      <span>{machine.current_panel?.slave_uid ?? "—"}</span>
                    </button>
                  ))
                )}
              </div>
            ) : (
              <button type="button" className="zuvo-reg-link" onClick={() => setExistingOpen(true)}>
                Assign to an existing machine instead (replacing its panel)…
              </button>
            )}
          </>
        )}
        <div className="zuvo-reg-footer">
          <button type="button" className="zuvo-reg-link" onClick={() => setView("bulk")}>
            <Icon name="playlist_add" /> Name several at once
          </button>
          {!currentOnline && (
            <button
              type="button"
              className="zuvo-reg-link"
              onClick={() => {
                setError("");
                setRetireUid(current.slave_uid);
              }}
            >
              <Icon name="power_off" /> Panel dead? Mark it finished
            </button>
          )}
          {count > 1 && !choice && !existingOpen && (
            <button
              type="button"
              className="zuv-btn zuv-btn-m zuv-btn-secondary"
              onClick={() => {
                setSkip((n) => n + 1);
                clearChoices();
              }}
            >
              Next panel →
            </button>
          )}
          <button type="button" className="zuv-btn zuv-btn-m zuv-btn-secondary" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    );
  }

  return (
    <div
      className="zuvo-reg-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={box}
        className="zuvo-reg-dialog"
        role="dialog"
        aria-modal="true"
        aria-label="Machine setup"
        tabIndex={-1}
      >
        {view === "queue" || retireUid !== null ? (
          <header className="zuvo-reg-head">
            <h2>Machine setup</h2>
            {retireUid === null && count > 0 && (
              <span className="zuvo-reg-muted">{`${(skip % count) + 1} of ${count}`}</span>
            )}
          </header>
        ) : null}
        {body}
      </div>
    </div>
  );
}

function NameBox(props: {
  value: string;
  placeholder: string;
  onChange: (text: string) => void;
  onEnter: () => void;
}) {
  return (
    <label className="zuvo-reg-caption zuvo-reg-name">
      MACHINE NAME
      <input
        className="zuvo-box-input"
        value={props.value}
        placeholder={props.placeholder}
        onChange={(event) => props.onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") props.onEnter();
        }}
      />
    </label>
  );
}
