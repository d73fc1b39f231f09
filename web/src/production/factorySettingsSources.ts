// Where the factory's settings, timetable and roster are read from; the cloud binds them in
// settingsCloudSources, tests hand in their own.
import type { CollectionListener, DocumentListener, Fields } from "../runtime/documents";

export interface FactorySettingsSources {
  listenDocument: DocumentListener;
  listenCollection: CollectionListener;
  fetchShiftConfig: (factoryId: string) => Promise<Fields | null>;
  listWorkers: (factoryId: string) => Promise<unknown[]>;
}
