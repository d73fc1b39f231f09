// The shell's data sources bound to the factory's cloud project; tests hand in their own.
import {
  cloudLinkSource,
  readIngestRevisions,
  serverTimeOffsetSource,
} from "../../fleet/cloudFeedSources";
import type { IngestRevisionReader } from "../../fleet/ingestRevisions";
import { cloudLiveFleetSources, watchSignedInUser } from "../../fleet/liveFleetCloud";
import { cloudRegistrySources } from "../../fleet/registry/registryCloud";
import { cloudSettingsSources } from "../../production/settingsCloudSources";
import type { RegistrySources } from "../../fleet/registry/useMachineRegistry";
import type { NotificationSourcesDeps } from "../../alerts/useNotificationSources";
import type { SensorIncidentClient } from "../../alerts/sensorIncidents";
import type { FleetHistoryClient } from "../../history/fleetShiftHistory";
import type { RollupSources } from "../../production/useFleetRollups";
import type { StopReasonCountsDeps } from "../../history/useStopReasonCounts";
import type { FactorySettingsSources } from "../../production/factorySettingsSources";
import type { LiveFleetHookSources } from "../../fleet/useLiveFleet";
import type { CloudLinkSource } from "../../fleet/useCloudReachable";
import type { ServerOffsetSource } from "../../fleet/useServerClockOffset";
import type { SignInSources } from "../viewModel/useOperatorSessions";
import { fetchWorkerShiftMetrics } from "../../workers/workerFigures";
import {
  cloudWorkerSessionSources,
  postWorkerShiftMetrics,
} from "../../workers/workerSessionsCloud";

export interface ShellSources {
  settings: FactorySettingsSources;
  /** None: the notification switches bind to the cloud. */
  notifications?: NotificationSourcesDeps;
  liveFleet: LiveFleetHookSources;
  registry: RegistrySources;
  serverOffset: ServerOffsetSource;
  /** None: the cloud counts as reachable. */
  cloudLink?: CloudLinkSource;
  ingestRevisions: IngestRevisionReader;
  /** None: the fleet shift history reads the cloud's minute history. */
  shiftHistory?: FleetHistoryClient;
  /** None: the floor's stop-reason counts read the cloud's fault events. */
  stopCounts?: StopReasonCountsDeps;
  /** None: the hourly totals and the weekly normal read the cloud's hourly documents. */
  rollups?: RollupSources;
  /** None: the open sensor incidents are read from the cloud function. */
  sensorIncidents?: SensorIncidentClient;
  /** None: no worker sign-in is read. */
  signIns?: SignInSources;
}

export const CLOUD_SHELL_SOURCES: ShellSources = {
  settings: cloudSettingsSources,
  liveFleet: { open: cloudLiveFleetSources, watchUser: watchSignedInUser },
  registry: cloudRegistrySources,
  serverOffset: serverTimeOffsetSource,
  cloudLink: cloudLinkSource,
  ingestRevisions: readIngestRevisions,
  signIns: {
    sessions: cloudWorkerSessionSources,
    fetchFigures: (factoryId, session, signal) =>
      fetchWorkerShiftMetrics(postWorkerShiftMetrics, factoryId, session, signal),
  },
};
