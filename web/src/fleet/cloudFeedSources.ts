// The live-feed time sources bound to the factory's cloud project. Kept apart from
// the rules and hooks so those load and test without a cloud connection.
import { onValue, ref } from "firebase/database";
import { cloudHandles } from "../runtime/cloud";
import { LIVE_DB_URL } from "../runtime/cloudConfig";
import { currentIdToken } from "../runtime/httpClient";
import { createIngestRevisionReader, type IngestRevisionReader } from "./ingestRevisions";
import type { CloudLinkSource } from "./useCloudReachable";
import type { ServerOffsetSource } from "./useServerClockOffset";

export const readIngestRevisions: IngestRevisionReader = createIngestRevisionReader({
  liveDbUrl: LIVE_DB_URL,
  idToken: currentIdToken,
});

export const serverTimeOffsetSource: ServerOffsetSource = (report, fail) =>
  onValue(
    ref(cloudHandles.rtdb, ".info/serverTimeOffset"),
    (snapshot) => report(snapshot.val()),
    (error) => fail(error),
  );

export const cloudLinkSource: CloudLinkSource = (report) =>
  onValue(ref(cloudHandles.rtdb, ".info/connected"), (snapshot) => report(snapshot.val() === true));
