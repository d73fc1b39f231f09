// The live fleet's listeners bound to the factory's cloud project. Kept apart so the
// rules, the store and the hook load and test without a cloud connection.
import { onAuthStateChanged } from "firebase/auth";
import { onValue, ref } from "firebase/database";
import { doc, onSnapshot } from "firebase/firestore";
import { cloudHandles } from "../runtime/cloud";
import { subscribeWithRecovery } from "../runtime/recovery";
import type { LiveFleetSources } from "./liveFleetStore";

const signedInUid = () => cloudHandles.auth.currentUser?.uid ?? null;

/** Each listener belongs to the user who opened it. */
export function cloudLiveFleetSources(): LiveFleetSources {
  const owner = signedInUid();
  const isActive = () => owner !== null && signedInUid() === owner;
  return {
    listenDocument(gatewayUid, source, onData, onError) {
      const target =
        source === "record"
          ? doc(cloudHandles.db, "device_telemetry", gatewayUid)
          : doc(cloudHandles.db, "device_telemetry", gatewayUid, "live_board", "current");
      return subscribeWithRecovery<{ data: unknown; fromCache: boolean }>(
        (next, fail) =>
          onSnapshot(
            target,
            { includeMetadataChanges: true },
            (snapshot) => next({ data: snapshot.data(), fromCache: snapshot.metadata.fromCache }),
            fail,
          ),
        (delivery) => onData(delivery.data, delivery.fromCache),
        onError,
        isActive,
      );
    },
    listenFeed(gatewayUid, onData, onError) {
      return subscribeWithRecovery<unknown>(
        (next, fail) =>
          onValue(
            ref(cloudHandles.rtdb, `live/${gatewayUid}`),
            (snapshot) => next(snapshot.val()),
            fail,
          ),
        onData,
        onError,
        isActive,
      );
    },
  };
}

export function watchSignedInUser(report: (uid: string | null) => void): () => void {
  return onAuthStateChanged(cloudHandles.auth, (user) => report(user?.uid ?? null));
}
