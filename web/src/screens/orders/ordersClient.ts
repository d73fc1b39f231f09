// The one way the front end changes an order: the cloud function ordersCRUD. Reads go to the
// document store directly (useOrders); their failures are worded by orderReadError.
import { endpointUrl } from "../../runtime/cloudConfig";
import { errorCode } from "../../runtime/errorFacts";
import { postJson, readReplyBody, replyFailed, type ApiReply } from "../../runtime/httpClient";
import type { OrderAlerts, OrderRule } from "./orderAlerts";
import {
  numberOrNull,
  readSkipped,
  text,
  type OrderField,
  type ResumeAnswer,
  type SkippedMachine,
} from "./orderRecords";

export type OrderConflict = SkippedMachine;

export class OrdersError extends Error {
  readonly isMachineConflict: boolean;
  constructor(
    message: string,
    readonly status: number,
    readonly conflicts: OrderConflict[],
  ) {
    super(message);
    this.name = "OrdersError";
    this.isMachineConflict = status === 409 && conflicts.length > 0;
  }
}

export const isMachineConflict = (error: unknown): error is OrdersError =>
  error instanceof OrdersError && error.isMachineConflict;

export const didNotSaveText = (status: number) => `That did not save (${status})`;

export interface SampleBody {
  weight_value: number;
  unit: "kg";
  revolutions: number;
}

export interface OrderDraftBody {
  name: string;
  fields: OrderField[];
  target: { value: number; unit: "kg" | "ton" };
  sample: SampleBody;
  due_date: string | null;
  notes: string;
}

export interface MachineAssignment {
  gateway_uid: string;
  slave_uid: string;
  mode: "next_roll" | "now";
  planned_rpm: number | null;
  sample: null;
}

export interface OrdersClient {
  create(factoryId: string, draft: OrderDraftBody): Promise<string>;
  update(
    factoryId: string,
    orderId: string,
    fields: Partial<Omit<OrderDraftBody, "sample">>,
  ): Promise<void>;
  setSample(
    factoryId: string,
    orderId: string,
    slaveUid: string,
    sample: SampleBody,
  ): Promise<void>;
  assignMachines(
    factoryId: string,
    orderId: string,
    machines: MachineAssignment[],
    move: boolean,
  ): Promise<void>;
  removeMachine(
    factoryId: string,
    orderId: string,
    slaveUid: string,
    reason: string,
  ): Promise<void>;
  setPlannedRpm(
    factoryId: string,
    orderId: string,
    slaveUid: string,
    plannedRpm: number | null,
  ): Promise<void>;
  setAlerts(
    factoryId: string,
    orderId: string,
    alerts: { presets: OrderAlerts["presets"]; custom: OrderRule | null },
  ): Promise<void>;
  pause(factoryId: string, orderId: string): Promise<void>;
  resume(factoryId: string, orderId: string): Promise<ResumeAnswer>;
  complete(factoryId: string, orderId: string, finalWeighedG: number | null): Promise<void>;
  cancel(factoryId: string, orderId: string): Promise<void>;
}

interface Answer {
  status: number;
  body: ApiReply;
}

async function send(action: string, factoryId: string, fields: object): Promise<Answer> {
  const response = await postJson(endpointUrl("ordersCRUD"), {
    action,
    factory_id: factoryId,
    ...fields,
  });
  const body = await readReplyBody(response);
  if (replyFailed(response, body)) {
    const message =
      typeof body.error === "string" && body.error !== ""
        ? body.error
        : didNotSaveText(response.status);
    throw new OrdersError(message, response.status, readSkipped(body.conflicts));
  }
  return { status: response.status, body };
}

/** One ordersCRUD call; a refusal (a failed status or `ok` false) raises OrdersError. */
export async function ordersCRUD(
  action: string,
  factoryId: string,
  fields: object = {},
): Promise<ApiReply> {
  return (await send(action, factoryId, fields)).body;
}

const onOrder = (action: string, factoryId: string, orderId: string, fields: object = {}) =>
  ordersCRUD(action, factoryId, { order_id: orderId, ...fields });

export const ordersClient: OrdersClient = {
  async create(factoryId, draft) {
    const { status, body } = await send("create", factoryId, draft);
    const id = text(body.order_id);
    // Without an id nothing could be put on the order: the save did not happen as far as we know.
    if (id === "") throw new OrdersError(didNotSaveText(status), status, []);
    return id;
  },
  async update(factoryId, orderId, fields) {
    await onOrder("update", factoryId, orderId, fields);
  },
  async setSample(factoryId, orderId, slaveUid, sample) {
    await onOrder("setSample", factoryId, orderId, { slave_uid: slaveUid, sample });
  },
  async assignMachines(factoryId, orderId, machines, move) {
    await onOrder("assignMachines", factoryId, orderId, { machines, ...(move ? { move } : {}) });
  },
  async removeMachine(factoryId, orderId, slaveUid, reason) {
    await onOrder("removeMachine", factoryId, orderId, { slave_uid: slaveUid, reason });
  },
  async setPlannedRpm(factoryId, orderId, slaveUid, plannedRpm) {
    await onOrder("setPlannedRpm", factoryId, orderId, {
      slave_uid: slaveUid,
      planned_rpm: plannedRpm,
    });
  },
  async setAlerts(factoryId, orderId, alerts) {
    await onOrder("setAlerts", factoryId, orderId, { alerts });
  },
  async pause(factoryId, orderId) {
    await onOrder("pause", factoryId, orderId);
  },
  async resume(factoryId, orderId) {
    const reply = await onOrder("resume", factoryId, orderId);
    return { resumed: numberOrNull(reply.resumed) ?? 0, skipped: readSkipped(reply.skipped) };
  },
  async complete(factoryId, orderId, finalWeighedG) {
    await onOrder("complete", factoryId, orderId, { final_weighed_g: finalWeighedG });
  },
  async cancel(factoryId, orderId) {
    await onOrder("cancel", factoryId, orderId);
  },
};

const NO_ACCESS =
  "You do not have access to this factory's orders. Try signing out and back in, or ask whoever set up your Zuvo account to check it.";
const OFFLINE =
  "No connection to the cloud right now. This will fill in on its own once the app is back online.";
const CLOUD_TROUBLE =
  "The cloud could not answer this just now. Try again in a moment, and tell support if it keeps happening.";

const READ_ERRORS: Record<string, string> = {
  "permission-denied": NO_ACCESS,
  unavailable: OFFLINE,
  "deadline-exceeded": OFFLINE,
  "failed-precondition": CLOUD_TROUBLE,
  "resource-exhausted": CLOUD_TROUBLE,
  internal: CLOUD_TROUBLE,
};

/** A read failure worded for the part of the screen it concerns. */
export function orderReadError(error: unknown, fallback: string): string {
  const code = errorCode(error);
  return Object.hasOwn(READ_ERRORS, code) ? READ_ERRORS[code] : fallback;
}
