// Saving the wizard. The id of an order this wizard created is remembered, so a retry after a
// machine conflict (with `move`) puts the machines on that same order instead of making another.
import { isMachineConflict, type OrderConflict, type OrdersClient } from "./ordersClient";
import type { OrderRecord } from "./orderRecords";
import {
  orderDraftPayload,
  sampleBody,
  wizardMachinesPayload,
  wizardSample,
  type OrderWizardState,
} from "./orderWizard";

export interface WizardSession {
  wizard: OrderWizardState | null;
  busy: boolean;
  error: string | null;
  conflicts: OrderConflict[];
  /** The order this wizard made, while it stays open. */
  createdId: string | null;
}

export const CLOSED_WIZARD: WizardSession = {
  wizard: null,
  busy: false,
  error: null,
  conflicts: [],
  createdId: null,
};

/** A new wizard, or none: either way the remembered order, error and conflicts are forgotten. */
export const sessionFor = (wizard: OrderWizardState | null): WizardSession => ({
  ...CLOSED_WIZARD,
  wizard,
});

export interface WizardSubmitDeps {
  factoryId: string;
  client: OrdersClient;
  /** The open and finished orders loaded now. */
  knownOrders: () => readonly OrderRecord[];
  session: () => WizardSession;
  update: (change: (s: WizardSession) => WizardSession) => void;
  openOrder: (id: string) => void;
  reload: () => void;
}

const messageOf = (error: unknown) =>
  error instanceof Error && error.message.trim() !== "" ? error.message : "That did not save.";

async function save(w: OrderWizardState, move: boolean, deps: WizardSubmitDeps): Promise<string> {
  const { client, factoryId } = deps;
  if (w.editOrderId !== null) {
    const id = w.editOrderId;
    const { name, fields, target, due_date, notes } = orderDraftPayload(w);
    await client.update(factoryId, id, { name, fields, target, due_date, notes });
    const stored = deps.knownOrders().find((order) => order.id === id);
    const sample = wizardSample(w);
    if (!stored || stored.sample_g !== sample.sample_g || stored.sample_rev !== sample.sample_rev)
      await client.setSample(factoryId, id, "", sampleBody(w));
    return id;
  }
  let id = w.attachTo ?? deps.session().createdId;
  if (id === null) {
    const created = await client.create(factoryId, orderDraftPayload(w));
    deps.update((s) => ({ ...s, createdId: created }));
    id = created;
  }
  if (w.machines.length > 0)
    await client.assignMachines(factoryId, id, wizardMachinesPayload(w).machines, move);
  return id;
}

export async function submitOrderWizard(move: boolean, deps: WizardSubmitDeps): Promise<void> {
  const { wizard, busy } = deps.session();
  if (!wizard || deps.factoryId === "" || busy) return;
  deps.update((s) => ({ ...s, busy: true, error: null, conflicts: move ? s.conflicts : [] }));
  try {
    const id = await save(wizard, move, deps);
    deps.update(() => CLOSED_WIZARD);
    deps.openOrder(id);
    deps.reload();
  } catch (error) {
    deps.update((s) =>
      isMachineConflict(error)
        ? { ...s, busy: false, conflicts: error.conflicts, error: null }
        : { ...s, busy: false, conflicts: [], error: messageOf(error) },
    );
  }
}
