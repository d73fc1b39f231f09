// The front end's layers, lowest first. A module may import from its own layer and the layers
// below it, never from a layer above: the linter turns each layer into a zone that may not reach
// the layers above. Folders of one layer that depend on each other are listed as their own
// layers in that order, so the dependency between them runs one way only.
import { readdirSync } from "node:fs";

const LAYERS = [
  { name: "runtime", folders: ["runtime"] },
  { name: "theme", folders: ["theme"] },
  { name: "account", folders: ["account"] },
  { name: "alerts", folders: ["alerts"] },
  { name: "updates", folders: ["updates"] },
  { name: "fleet", folders: ["fleet"] },
  { name: "production", folders: ["production"] },
  { name: "history", folders: ["history"] },
  // Worker sign-ins, attendance and figures, which the workspace and several screens read.
  { name: "workers", folders: ["workers"] },
  // What watches the live floor and raises: the alert engine, the fleet-event detector, the chime.
  { name: "floorWatch", folders: ["floorWatch"] },
  // The report client, catalogue and workflow: the workspace shell owns the workflow.
  { name: "reports", folders: ["reports"] },
  { name: "workspace", folders: ["workspace"] },
  // Every screen has a folder of its own here; a new folder is a new screen.
  { name: "screens", folders: ["screens"] },
  { name: "app", folders: ["app"] },
];

const SCREENS = readdirSync(new URL("./src/screens/", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => `screens/${entry.name}`);

const paths = (folders) => folders.map((folder) => `./src/${folder}`);

// Test helpers serve tests of every layer, so shipped code never imports them.
const TEST_HELPERS = "./src/testing";

export const layerZones = [
  ...LAYERS.slice(0, -1).map((layer, index) => ({
    target: paths(layer.folders),
    from: LAYERS.slice(index + 1).flatMap((above) => paths(above.folders)),
    message: `The ${layer.name} layer imports only from itself and the layers below it.`,
  })),
  ...SCREENS.map((screen) => ({
    target: `./src/${screen}`,
    from: paths(SCREENS.filter((other) => other !== screen)),
    message: "A screen imports no other screen; what two screens share belongs in the workspace.",
  })),
  {
    target: "./src/**/!(*.test).{ts,tsx}",
    from: TEST_HELPERS,
    message: "Only tests import the test helpers.",
  },
];
