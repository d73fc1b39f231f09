import "./theme/styles.css";
import {
  bootProblemHost,
  prepareDocument,
  runBootChain,
  showBootProblem,
  type BootStep,
} from "./app/boot";
import { renderApp } from "./app/renderApp";

const runtime = prepareDocument();
// Inside the desktop shell the tab-bound sign-in routes have nothing to do; the guard
// loads the cloud SDK, which the desktop's first frame goes without.
const guardBrowserSession: BootStep = () =>
  import("./runtime/browserSession").then((m) => m.guardBrowserSession());
const redeemPhoneHandoff: BootStep = () =>
  import("./runtime/phoneHandoff").then((m) => m.redeemPhoneHandoff());
const redeemStaffVisitTicket: BootStep = () =>
  import("./account/staff/redeemStaffVisitTicket").then((m) => m.redeemStaffVisitTicket());
const browserOnly: readonly BootStep[] =
  runtime === "browser" ? [guardBrowserSession, redeemPhoneHandoff, redeemStaffVisitTicket] : [];
void runBootChain([...browserOnly, () => renderApp()], (message) =>
  showBootProblem(bootProblemHost(), message),
);
