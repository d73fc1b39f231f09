// The factory-settings sources bound to the factory's cloud project.
import { endpointUrl } from "../runtime/cloudConfig";
import { listenCollection, listenDocument, type Fields } from "../runtime/documents";
import { abortAfter, postJson, readApiReply } from "../runtime/httpClient";
import { createRosterClient, type RosterClient } from "../fleet/roster";
import { isRecord } from "../runtime/records";
import type { FactorySettingsSources } from "./factorySettingsSources";

export const rosterClient: RosterClient = createRosterClient((body) =>
  postJson(endpointUrl("operatorCRUD"), body),
);

/** The timetable through the `shiftConfig` function, for when the document store refuses the read. */
export async function fetchShiftConfig(factoryId: string): Promise<Fields | null> {
  const timer = abortAfter(20_000);
  try {
    const response = await postJson(
      endpointUrl("shiftConfig"),
      { action: "get", factory_id: factoryId },
      { signal: timer.signal },
    );
    const reply = await readApiReply(response);
    return isRecord(reply.config) ? reply.config : null;
  } finally {
    timer.done();
  }
}

export const cloudSettingsSources: FactorySettingsSources = {
  listenDocument,
  listenCollection,
  fetchShiftConfig,
  listWorkers: (factoryId) => rosterClient.listWorkers(factoryId),
};
