// The registry state document bound to the factory's cloud project.
import { doc, onSnapshot } from "firebase/firestore";
import { cloudHandles } from "../../runtime/cloud";
import { defaultRegistryCall } from "./registryController";
import type { RegistrySources } from "./useMachineRegistry";

export const cloudRegistrySources: RegistrySources = {
  call: defaultRegistryCall,
  watchState: (factoryId, report, fail) =>
    onSnapshot(
      doc(cloudHandles.db, "factory_configs", factoryId, "registry_meta", "state"),
      (snapshot) => report(snapshot.data()),
      fail,
    ),
};
