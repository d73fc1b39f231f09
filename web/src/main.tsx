import "./theme/styles.css";
import {
  bootProblemHost,
  prepareDocument,
  runBootChain,
  showBootProblem,
  type BootStep,
} from "./app/boot";
import { redeemPhoneHandoff, redeemStaffVisitTicket } from "./app/standIns";
import { renderApp } from "./app/renderApp";
import { guardBrowserSession } from "./runtime/browserSession";

const runtime = prepareDocument();
// Inside the desktop shell the tab-bound sign-in routes have nothing to do.
const browserOnly: readonly BootStep[] =
  runtime === "browser" ? [guardBrowserSession, redeemPhoneHandoff, redeemStaffVisitTicket] : [];
void runBootChain([...browserOnly, () => renderApp()], (message) =>
  showBootProblem(bootProblemHost(), message),
);
