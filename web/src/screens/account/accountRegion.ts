// The account page's region: who is signed in, the gateways linked to the account and the
// tiles that lead to account security.
import { avatarInitials } from "../../workspace/nav/railModel";
import { definePage, NO_PAGE_STATE } from "../../workspace/viewModel/pages";
import type { RegionContext } from "../../workspace/viewModel/types";
import { AccountPage } from "./AccountPage";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    ac: AccountModel;
  }
}

export interface AccountTile {
  label: string;
  value: string;
  icon: string;
  ink: string;
  tip: string;
  go: (() => void) | null;
  cursor: "pointer" | "default";
}

export interface AccountModel {
  initials: string;
  name: string;
  gwPrefix: string;
  linked: string;
  email: string;
  role: string;
  security: AccountTile[];
  signOut: () => void;
  claimGateway: () => void;
  changePassword: () => void;
}

export interface AccountInput {
  email: string;
  name: string;
  role: string;
  factoryName: string;
  factoryId: string;
  gateways: readonly string[];
  signOut: () => void;
  claimGateway: () => void;
  changePassword: () => void;
}

const DASH = "—";
const capitalised = (text: string) => (text ? text[0].toUpperCase() + text.slice(1) : DASH);

function tile(
  label: string,
  value: string,
  icon: string,
  tip: string,
  go: (() => void) | null = null,
): AccountTile {
  return {
    label,
    value,
    icon,
    ink: go ? "var(--accent)" : "var(--text)",
    tip,
    go,
    cursor: go ? "pointer" : "default",
  };
}

export function buildAccountModel(input: AccountInput): AccountModel {
  const count = input.gateways.length;
  const linked =
    count === 0
      ? "No gateway linked to this account yet"
      : `${count} gateway${count === 1 ? "" : "s"} linked: ${input.gateways.join(", ")}`;
  const email = input.email || DASH;
  return {
    initials: avatarInitials(input.name || input.email),
    name: input.name || input.email || DASH,
    gwPrefix: "ZUVO-GTWY-",
    linked,
    email,
    role: input.role || DASH,
    security: [
      tile("SIGN-IN EMAIL", email, "mail", "The address you sign in with."),
      tile("ROLE", capitalised(input.role), "badge", "What this account is allowed to do."),
      tile(
        "PASSWORD & RECOVERY",
        "Manage",
        "lock",
        "Change your password, or add a recovery email for password resets.",
        input.changePassword,
      ),
      tile(
        "FACTORY",
        input.factoryName || input.factoryId || DASH,
        "factory",
        "The factory this account belongs to. Rename it in Settings.",
      ),
    ],
    signOut: input.signOut,
    claimGateway: input.claimGateway,
    changePassword: input.changePassword,
  };
}

function accountInputs(ctx: RegionContext): AccountInput {
  const { user, actions } = ctx.input;
  return {
    email: user.email ?? "",
    name: user.displayName ?? "",
    role: user.role ?? "",
    factoryName: user.factoryName ?? "",
    factoryId: user.factoryId ?? "",
    gateways: user.gateways,
    signOut: actions.signOut,
    claimGateway: actions.claimGateway,
    changePassword: actions.changePassword,
  };
}

export const accountPage = definePage({
  key: "ac",
  useState: NO_PAGE_STATE,
  inputs: accountInputs,
  build: buildAccountModel,
  screens: ["account"],
  View: AccountPage,
});
